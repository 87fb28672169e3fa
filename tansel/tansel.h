// SPDX-License-Identifier: MIT
// tansel, the route file preprocessor: reads its configuration and the route files it
// names, builds the routing tree rooted at the main address, reduces it to one list per
// direct link, writes the tree file and the preprocessed route file, prints statistics.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "file_opener.h"

// The exit codes.
constexpr int TANSEL_OK = 0;
constexpr int TANSEL_MAIN_AKA_ERROR = 1;  // no main address, or an empty "mainaka" line
constexpr int TANSEL_FILE_FAILED = 2;     // a configuration, route or output file failed
constexpr int TANSEL_OUT_OF_MEMORY = 200;

// What tansel says when memory runs out, before the name of the operation.
constexpr const char* TANSEL_OUT_OF_MEMORY_TEXT = "\376 Error during memory allocation in ";

// Runs the whole program on its arguments (without the program name), opening every file
// through files; the default configuration "tansel.cfg" is read from the current
// directory. Banner, progress and statistics go to out, errors to err. Returns one of the
// exit codes above.
int tansel_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               TFileOpener& files = system_files());
