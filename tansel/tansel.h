// SPDX-License-Identifier: MIT
// tansel, the route file preprocessor: reads its configuration and the route files it
// names, builds the routing tree rooted at the main address, reduces it to one list per
// direct link, writes the tree file and the preprocessed route file, prints statistics.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the whole program on its arguments (without the program name); the default
// configuration "tansel.cfg" is read from the current directory. Banner, progress and
// statistics go to out, errors to err. Returns the exit code: 0 normal end, 1 main address
// errors, 2 a configuration, route or output file failed, 200 out of memory.
int tansel_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
