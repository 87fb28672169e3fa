// SPDX-License-Identifier: MIT
// The comparator's main sequence: banner, arguments, old file, new file, report.
#include "drevik.h"

#include <filesystem>
#include <new>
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

// Reads one route file into the table; a file that cannot be opened ends the run (2).
template <TSide SIDE>
void read_route_file(TLinkTable& table, const std::string& name, TConsole& console) {
  TRouteSettings settings;  // no chain lines; the context goes to each line's link
  TComparatorSink<SIDE> sink(table);
  if (!process_route_file(name, settings, sink, console)) throw TRunEnd{2};
}

}  // namespace

int drevik_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  reset_address_state();
  TConsole console{out, err};
  console.error("\376 Route file comparator v1.0b0\n\376\n");
  if (args.size() != 2) {
    console.error("\376 Usage drevik <Old file> <New file>\n\376\n");
    return 100;
  }
  use_points = false;
  try {
    TLinkTable table;
    std::error_code no_size;  // not a regular file, or none: the table just grows
    const uintmax_t old_size = std::filesystem::file_size(args[0], no_size);
    if (!no_size) table.expect_old_file(old_size);
    read_route_file<TSide::OLD_FILE>(table, args[0], console);
    read_route_file<TSide::NEW_FILE>(table, args[1], console);
    return show_results(table, console);
  } catch (const TRunEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Trouble, not a result: 1 would read as "the routes changed".
  console.error_line("out of memory");
  return 2;
}
