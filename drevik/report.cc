// Writing the difference report.
#include "report.h"

#include <string>

namespace {

constexpr size_t FLUSH_SIZE = 1 << 16;

void append_line(std::string& text, const TLinkTable& table, const std::string& link_text,
                 const TRoute& route, const char* what) {
  text += "link via ";
  text += link_text;
  text += "\tto\t";
  append_address_text(text, table.address_of(route));
  text += what;
}

}  // namespace

int show_results(const TLinkTable& table, TConsole& console) {
  console.error("\376 Show results\n");
  std::ostream& out = console.out;
  int changes_found = 0;
  std::string text;
  for (const T_link& entry : table.entries()) {
    std::string link_text;  // made with the entry's first line: most entries print none
    auto line = [&](const TRoute& route, const char* what) {
      if (link_text.empty()) link_text = table.address_of(entry.link).to_text();
      append_line(text, table, link_text, route, what);
      changes_found = 1;
    };
    for (const TOldRoute& route : entry.old_routes) {
      if (!T_link::is_cancelled(route)) line(route.address, "\tdeleted\n");
    }
    for (const TRoute& route : entry.new_routes) line(route, "\tadded\n");
    if (text.size() >= FLUSH_SIZE) {
      out << text;
      text.clear();
    }
  }
  text += "\n";
  out << text;
  out.flush();
  return changes_found;
}
