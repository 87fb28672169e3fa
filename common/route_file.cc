// The route file reading procedure shared by the comparator and the preprocessor.
#include "route_file.h"

namespace {

void read_route_line(std::string_view line, const TRouteSettings& settings, TRouteSink& sink) {
  if (line.empty() || line.front() == ';') return;
  bool chain = settings.chain_lines && line.front() == '>';
  if (chain) line.remove_prefix(1);

  std::string_view token;
  // A line of blanks and tabs alone holds no link address: skipped like an empty line.
  if (!next_token(line, token)) return;
  TAddress link;
  link.parse(token);
  sink.on_link(link);
  set_addr_context(link);

  TAddress via = link;
  bool chain_first = chain;
  while (next_token(line, token)) {
    TAddress routed;
    routed.parse(token);
    sink.on_pair(via, routed, chain_first);
    if (chain_first) {
      // A chain line's first routed address is the via address for the rest of the line.
      via = routed;
      chain_first = false;
    }
    set_addr_context(routed);
  }
  set_addr_context(settings.context_after ? *settings.context_after : link);
}

}  // namespace

void process_route_lines(TByteSource& source, const TRouteSettings& settings, TRouteSink& sink) {
  TTextLineReader reader(source);
  std::string_view line;
  while (reader.next_line(line)) read_route_line(line, settings, sink);
}

bool process_route_file(const std::string& name, const TRouteSettings& settings, TRouteSink& sink,
                        TConsole& console) {
  auto file = open_for_reading(name);
  if (!file) {
    console.error_line("Error, can`t open file ", name);
    return false;
  }
  if (settings.progress == TProgressStream::ERR) {
    console.error("\376 Reading file ", name, '\n');
  } else {
    console.out << "\376 Reading file " << name << '\n';
    console.out.flush();
  }
  process_route_lines(*file, settings, sink);
  return true;
}
