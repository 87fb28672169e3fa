// SPDX-License-Identifier: MIT
// How a varnholt run ends early: a fatal error writes its message where it happens and
// throws TRunEnd (the base's), which the run function catches and turns into the exit
// code.
#pragma once

#include <ostream>
#include <string>

#include "run_end.h"
#include "varnholt.h"

// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message and a line feed on the console error stream and ends the run with
// exit code 8.
[[noreturn]] void fatal_error(std::ostream& err, const std::string& message);
