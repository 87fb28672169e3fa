// Reading route files: one line per link, the link address first and the routed
// addresses after it, ";" comment lines, and (for the programs that ask for them)
// chain lines beginning with ">".
//
// The procedure is the same for every program; what differs is given by TRouteSettings
// and by the TRouteSink that receives the links and the (via, routed) pairs.
#pragma once

#include <string>

#include "address.h"
#include "console.h"
#include "text_file.h"

// What a program does with what a route file holds.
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

// Opens and reads a whole route file. When it cannot be opened, writes the open error
// to standard error and returns false; nothing of the file is read then.
bool process_route_file(const std::string& name, const TRouteSettings& settings, TRouteSink& sink,
                        TConsole& console);

// Reads route file lines from a byte source (the part after opening; no progress line).
void process_route_lines(TByteSource& source, const TRouteSettings& settings, TRouteSink& sink);
