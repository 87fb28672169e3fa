// SPDX-License-Identifier: MIT
// One whole run of varnholt: banner, options, masks, nodelist, output, scan, end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the tool on its arguments (without the program name). Every console message goes
// to err; the map goes to out unless -o names a file. Returns the exit code: 0 the map
// was written, 1 the command line is not usable, 8 a fatal error.
int varnholt_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
