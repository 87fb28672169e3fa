// SPDX-License-Identifier: MIT
// Whole tool runs in-process.
#include "tool_run.h"

#include <sstream>

TToolRun run_tool(TToolEntry entry, const std::vector<std::string>& args, TFileOpener& files) {
  std::ostringstream out, err;
  int code = entry(args, out, err, files);
  return {code, out.str(), err.str()};
}
