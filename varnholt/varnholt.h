// SPDX-License-Identifier: MIT
// One whole run of varnholt: banner, options, masks, nodelist, output, scan, end.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_opener.h"

// The exit codes.
constexpr int VARNHOLT_OK = 0;     // the map was written
constexpr int VARNHOLT_USAGE = 1;  // the command line is not usable
constexpr int VARNHOLT_FATAL = 8;  // a fatal error, running out of memory included

// What varnholt says when memory runs out, in a run and at the start alike.
constexpr std::string_view VARNHOLT_OUT_OF_MEMORY_TEXT = "Insufficient memory\n";

// Runs the tool on its arguments (without the program name), opening the nodelist and
// the -o file through files. Every console message goes to err; the map goes to out
// unless -o names a file. Returns one of the exit codes above.
int varnholt_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TFileOpener& files = system_files());
