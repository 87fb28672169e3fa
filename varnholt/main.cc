// varnholt, the hub routing map generator: writes a routing map that routes the nodes
// listed under each hub of the selected nets through that hub.
#include <iostream>
#include <string>
#include <vector>

#include "run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return varnholt::run_varnholt(args, std::cout, std::cerr);
}
