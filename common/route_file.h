// SPDX-License-Identifier: MIT
// Reading route files: one line per link, the link address first and the routed
// addresses after it, ";" comment lines, and (for the programs that ask for them)
// chain lines beginning with ">".
//
// The procedure is the same for every program; what differs is given by TRouteSettings
// and by the sink that receives the links and the (via, routed) pairs. A sink is any
// object with the two calls of TRouteSink; the procedure is a template over its type, so
// that a program's own sink costs no virtual call per routing. Lines are read by
// TTextLineReader and their tokens parsed where they stand: nothing is allocated per
// line or per token.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "address.h"
#include "console.h"
#include "file_opener.h"
#include "route_token.h"
#include "text_file.h"

// What a program does with what a route file holds. Deriving from this class is not
// needed (a sink only has to have the two calls); it serves sinks that want to be
// called through a base, such as the recording sinks of tests.
class TRouteSink {
 public:
  virtual ~TRouteSink() = default;
  // Called once per route line, after its link address has been read.
  virtual void on_link(const TAddress& link) { (void)link; }
  // Called for every routed address. chain_first is set for the first routed address
  // of a chain line: from the next pair on, that address is the via address.
  virtual void on_pair(const TAddress& via, const TAddress& routed, bool chain_first) = 0;
};

// Which console stream carries the "Reading file" line.
enum class TProgressStream { OUT, ERR };

struct TRouteSettings {
  bool chain_lines = false;                 // lines beginning with ">" are chain lines
  const TAddress* context_after = nullptr;  // addr_context after a route line; none = its link
  TProgressStream progress = TProgressStream::ERR;
};

// Opens a route file through files and writes the "Reading file" line. When it cannot be
// opened, writes the open error to standard error instead and returns none.
std::unique_ptr<TInputFile> open_route_file(TFileOpener& files, const std::string& name,
                                            const TRouteSettings& settings, TConsole& console);

// Reads one line of a route file (without its line feed) into the sink, moving
// addr_context from token to token as it goes. A sink may read addr_context but must
// not change it. The byte after the line must be a line feed, as it is after every line
// that TTextLineReader hands out.
template <class Sink>
void read_route_line(std::string_view line, const TRouteSettings& settings, Sink& sink) {
  const char* p = line.data();
  const char* const end = p + line.size();
  // The line feed after the line ends every run of blanks.
  auto skip_blanks = [](const char* at) {
    while (*at == ' ' || *at == '\t') ++at;
    return at;
  };
  if (p == end || *p == ';') return;
  const bool chain = settings.chain_lines && *p == '>';
  if (chain) ++p;

  p = skip_blanks(p);
  // A line of blanks and tabs alone holds no link address: skipped like an empty line.
  if (p == end) return;
  TAddress link;
  p = parse_route_token(link, p, end);
  sink.on_link(link);
  set_addr_context(link);

  // Each routed address is read from the one before it; a new record is a copy of
  // addr_context, which is that address: copied from it, it need not be read back from
  // the context just written.
  TAddress via = link;
  TAddress last = link;
  if (chain && (p = skip_blanks(p)) != end) {
    // A chain line's first routed address is the via address for the rest of the line.
    TAddress routed = last;
    p = parse_route_token(routed, p, end);
    sink.on_pair(via, routed, true);
    via = routed;
    set_addr_context(routed);
    last = routed;
  }
  while ((p = skip_blanks(p)) != end) {
    TAddress routed = last;
    p = parse_route_token(routed, p, end);
    sink.on_pair(via, routed, false);
    set_addr_context(routed);
    last = routed;
  }
  if (settings.context_after) {
    set_addr_context(*settings.context_after);
  } else {
    set_addr_context(link);
  }
}

// Reads route file lines from a byte source (the part after opening; no progress line).
template <class Sink>
void process_route_lines(TByteSource& source, const TRouteSettings& settings, Sink& sink) {
  TTextLineReader reader(source);
  std::string_view line;
  while (reader.next_line(line)) read_route_line(line, settings, sink);
}

// Opens and reads a whole route file. When it cannot be opened, writes the open error
// to standard error and returns false; nothing of the file is read then.
template <class Sink>
bool process_route_file(TFileOpener& files, const std::string& name, const TRouteSettings& settings,
                        Sink& sink, TConsole& console) {
  std::unique_ptr<TInputFile> file = open_route_file(files, name, settings, console);
  if (!file) return false;
  process_route_lines(*file, settings, sink);
  return true;
}
