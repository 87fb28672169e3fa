// SPDX-License-Identifier: MIT
// varnholt, the hub routing map generator: writes a routing map that routes the nodes
// listed under each hub of the selected nets through that hub.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "tool_main.h"
#include "varnholt.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The map ends its lines in CR LF itself: standard output takes its bytes as they are,
  // where text mode would write CR CR LF. Standard error stays a text stream.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // A start with too little memory ends as a run that runs out of memory while scanning:
  // the same fatal error and exit code.
  return tool_main(argc, argv, {VARNHOLT_OUT_OF_MEMORY_TEXT, VARNHOLT_FATAL}, varnholt_run);
}
