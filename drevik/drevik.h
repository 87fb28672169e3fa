// SPDX-License-Identifier: MIT
// drevik, the route file comparator: reads an old and a new route file and reports, per
// link, the routings that were deleted and those that were added.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the whole program on its arguments (without the program name). The report goes
// to out, everything else to err. Returns the exit code: 0 no difference, 1 differences
// reported or out of memory, 2 a route file cannot be opened, 100 wrong arguments.
int drevik_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
