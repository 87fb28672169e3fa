// drevik: compares two route files and prints the routings deleted and added per link.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "drevik.h"

int main(int argc, char** argv) {
  // A closed pipe is a write error like any other: ignored, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // A program started with an empty argument vector has no name to skip.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return drevik_run(args, std::cout, std::cerr);
}
