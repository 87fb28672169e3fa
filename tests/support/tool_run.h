// SPDX-License-Identifier: MIT
// A whole tool run in-process: the entry point of a tool on given arguments, with its
// two console streams caught in memory.
#pragma once

#include <string>
#include <vector>

#include "file_opener.h"
#include "tool_main.h"

struct TToolRun {
  int code;
  std::string out;  // what went to standard output
  std::string err;  // what went to standard error
};

// The run opens its files through files: the system's, unless a test gives others.
TToolRun run_tool(TToolEntry entry, const std::vector<std::string>& args,
                  TFileOpener& files = system_files());
