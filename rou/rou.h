// SPDX-License-Identifier: MIT
// rou: writes the routing of a route file as the route statements of a tosser, and tells
// where the mail for an address goes.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_opener.h"

// The exit codes, as grep and diff have them.
constexpr int ROU_SUCCESS = 0;
constexpr int ROU_NOT_ROUTED = 1;  // explain: an address is not routed
constexpr int ROU_TROUBLE = 2;     // bad usage, a file not read or written, out of memory

// What rou says when memory runs out, in a run and at the start alike.
constexpr std::string_view ROU_OUT_OF_MEMORY_TEXT = "rou: out of memory\n";

// Runs the whole program on its arguments (without the program name), reading the route
// file through files. Exports and explanations go to out (or the -o file), messages to
// err. Returns one of the exit codes above.
int rou_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            TFileOpener& files = system_files());
