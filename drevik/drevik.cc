// The comparator's main sequence: banner, arguments, old file, new file, report.
#include "drevik.h"

#include <new>
#include <stdexcept>

#include "address.h"
#include "link_table.h"
#include "report.h"
#include "route_file.h"
#include "run_end.h"

namespace {

// Files every routed address of a route file under its link for one side.
class TComparatorSink : public TRouteSink {
 public:
  TComparatorSink(TLinkTable& table, int side) : table_(table), side_(side) {}
  // A link gets its entry with its first routed address, once per line.
  void on_link(const TAddress&) override { entry_known_ = false; }
  void on_pair(const TAddress& via, const TAddress& routed, bool) override {
    if (!entry_known_) {
      entry_ = table_.find_link(via);
      entry_known_ = true;
    }
    table_.add_route_at(entry_, side_, routed);
  }

 private:
  TLinkTable& table_;
  int side_;
  size_t entry_ = 0;
  bool entry_known_ = false;
};

void read_route_file(TLinkTable& table, const std::string& name, int side, std::ostream& out,
                     std::ostream& err) {
  TRouteSettings settings;  // no chain lines; the context goes to each line's link
  settings.progress = &err;
  TComparatorSink sink(table, side);
  out.flush();
  if (!read_route_file(name, settings, sink, err)) throw TRunEnd{2};
}

}  // namespace

int drevik_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  reset_address_state();
  out.flush();
  err << "\376 Route file comparator v1.0b0\n\376\n";
  err.flush();
  if (args.size() != 2) {
    err << "\376 Usage drevik <Old file> <New file>\n\376\n";
    err.flush();
    return 100;
  }
  use_points = false;
  try {
    TLinkTable table;
    read_route_file(table, args[0], 0, out, err);
    read_route_file(table, args[1], 1, out, err);
    return show_results(table, out, err);
  } catch (const TRunEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  out.flush();
  err << "out of memory\n";
  err.flush();
  return 1;
}
