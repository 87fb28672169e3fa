// SPDX-License-Identifier: MIT
// Writing the difference report.
#include "report.h"

#include <string>

namespace {

constexpr size_t FLUSH_SIZE = 1 << 16;

}  // namespace

bool show_results(const TLinkTable& table, TConsole& console) {
  console.error("\376 Show results\n");
  std::ostream& out = console.out;
  bool changes_found = false;
  std::string text;
  std::string link_text;
  for (const T_link& entry : table.entries()) {
    link_text.clear();  // made with the entry's first line: most entries print none
    table.visit_left(entry, [&](const TRoute& route, TSide side) {
      if (link_text.empty()) append_address_text(link_text, table.address_of(entry.link));
      text += "link via ";
      text += link_text;
      text += "\tto\t";
      append_address_text(text, TLinkTable::address_of(route));
      text += side == TSide::OLD_FILE ? "\tdeleted\n" : "\tadded\n";
      changes_found = true;
    });
    if (text.size() >= FLUSH_SIZE) {
      out << text;
      text.clear();
    }
  }
  text += "\n";
  out << text;
  out.flush();
  // A failed write does not change the exit code, which says whether the files differ;
  // but a report lost on a full disk or a closed pipe is said.
  if (!out) console.error("\376 Can't write report\n");
  return changes_found;
}
