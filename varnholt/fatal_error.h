// SPDX-License-Identifier: MIT
// How a varnholt run ends early: a fatal error writes its message where it happens and
// throws TRunEnd, which the run function catches and turns into the exit code.
#pragma once

#include <ostream>
#include <string>

// Thrown after the message of a fatal error or the usage text has been written.
struct TRunEnd {
  int code;  // 1 = unusable command line, 8 = fatal error
};

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FATAL = 8;

// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message and a line feed on the console error stream and ends the run with
// exit code 8.
[[noreturn]] void fatal_error(std::ostream& err, const std::string& message);
