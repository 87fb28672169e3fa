// varnholt, the hub routing map generator: writes a routing map that routes the nodes
// listed under each hub of the selected nets through that hub.
#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "varnholt.h"

int main(int argc, char** argv) {
  // A map written into a closed pipe is a failed write, reported as such with exit code
  // 8, rather than a silent end by signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return varnholt_run(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "Insufficient memory\n";
    return 8;
  }
}
