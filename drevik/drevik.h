// SPDX-License-Identifier: MIT
// drevik, the route file comparator: reads an old and a new route file and reports, per
// link, the routings that were deleted and those that were added.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_opener.h"

// The exit codes.
constexpr int DREVIK_NO_CHANGES = 0;     // the files route alike
constexpr int DREVIK_CHANGES_FOUND = 1;  // the report holds a line
constexpr int DREVIK_OUT_OF_MEMORY = 1;  // memory ran out
constexpr int DREVIK_CANNOT_OPEN = 2;    // a route file cannot be opened
constexpr int DREVIK_WRONG_ARGUMENTS = 100;

// What drevik says when memory runs out, in a run and at the start alike.
constexpr std::string_view DREVIK_OUT_OF_MEMORY_TEXT = "out of memory\n";

// Runs the whole program on its arguments (without the program name), opening the route
// files through files. The report goes to out, everything else to err. Returns one of
// the exit codes above.
int drevik_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               TFileOpener& files = system_files());
