// SPDX-License-Identifier: MIT
// rou: writes the routing of a route file as the route statements of a tosser, and tells
// where the mail for an address goes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "file_opener.h"

// Runs the whole program on its arguments (without the program name), reading the route
// file through files. Exports and explanations go to out (or the -o file), messages to
// err. Returns the exit code: 0
// success, 1 an explained address is not routed, 2 trouble (a file that cannot be read
// or written, bad usage, out of memory).
int rou_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            TFileOpener& files = system_files());
