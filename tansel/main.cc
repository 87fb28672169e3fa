// tansel: the route file preprocessor.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tansel.h"

int main(int argc, char** argv) {
  // A closed pipe is a write error like any other: ignored, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // A program started with an empty argument vector has no name to skip.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tansel_run(args, std::cout, std::cerr);
}
