// SPDX-License-Identifier: MIT
// A whole tool run in-process: the entry point of a tool on given arguments, with its
// two console streams caught in memory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Every tool's entry point has this shape: arguments without the program name, the two
// console streams, the exit code as result.
using TToolEntry = int (*)(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

struct TToolRun {
  int code;
  std::string out;  // what went to standard output
  std::string err;  // what went to standard error
};

TToolRun run_tool(TToolEntry entry, const std::vector<std::string>& args);
