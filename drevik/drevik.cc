// SPDX-License-Identifier: MIT
// The comparator's main sequence: banner, arguments, old file, new file, report.
#include "drevik.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "address.h"
#include "console.h"
#include "link_table.h"
#include "report.h"
#include "route_file.h"
#include "run_end.h"

namespace {

// Files every routed address of a route file under its link for one side. The reading
// procedure calls it directly, once per routing.
template <TSide SIDE>
class TComparatorSink {
 public:
  explicit TComparatorSink(TLinkTable& table) : table_(table) {}
  // A link gets its entry with its first routed address, once per line: the via address
  // of every pair is the line's link, since drevik reads no chain lines.
  void on_link(const TAddress& link) {
    link_ = table_.key_of(link);
    entry_ = NO_ENTRY;
  }
  void on_pair(const TAddress&, const TAddress& routed, bool) {
    if (entry_ == NO_ENTRY) {
      entry_ = table_.find_link(link_);
      if (SIDE == TSide::NEW_FILE && entry_ != last_entry_) {
        table_.prefetch(entry_ + 1);
        last_entry_ = entry_;
      }
    }
    table_.add_route_at(entry_, SIDE, routed);
  }

 private:
  static constexpr size_t NO_ENTRY = SIZE_MAX;
  TLinkTable& table_;
  TRouteKey link_ = 0;
  size_t entry_ = NO_ENTRY;
  size_t last_entry_ = NO_ENTRY;  // the entry of the line before
};

// Reads one route file into the table; a file that cannot be opened ends the run.
template <TSide SIDE>
void read_route_file(TLinkTable& table, TFileOpener& files, const std::string& name,
                     TConsole& console) {
  TRouteSettings settings;  // no chain lines; the context goes to each line's link
  std::unique_ptr<TInputFile> file = open_route_file(files, name, settings, console);
  if (!file) throw TRunEnd{DREVIK_CANNOT_OPEN};
  // The old file's size tells the table how large it will grow; a file of no size (a
  // pipe) lets it just grow.
  if (SIDE == TSide::OLD_FILE) {
    if (std::optional<uint64_t> size = file->regular_size()) table.expect_old_file(*size);
  }
  TComparatorSink<SIDE> sink(table);
  process_route_lines(*file, settings, sink);
}

}  // namespace

int drevik_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               TFileOpener& files) {
  reset_address_state();
  TConsole console{out, err};
  console.error("\376 Route file comparator v1.0b0\n\376\n");
  if (args.size() != 2) {
    console.error("\376 Usage drevik <Old file> <New file>\n\376\n");
    return DREVIK_WRONG_ARGUMENTS;
  }
  use_points = false;
  try {
    TLinkTable table;
    read_route_file<TSide::OLD_FILE>(table, files, args[0], console);
    read_route_file<TSide::NEW_FILE>(table, files, args[1], console);
    return show_results(table, console) ? DREVIK_CHANGES_FOUND : DREVIK_NO_CHANGES;
  } catch (const TRunEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  console.error(DREVIK_OUT_OF_MEMORY_TEXT);
  return DREVIK_OUT_OF_MEMORY;
}
