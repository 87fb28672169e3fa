// SPDX-License-Identifier: MIT
// Message formatting and the fatal error exit of varnholt.
#include "fatal_error.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    // One byte more for the NUL that vsnprintf writes; the resize after it drops that byte again.
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

void fatal_error(std::ostream& err, const std::string& message) {
  err << message << '\n';
  err.flush();
  throw TRunEnd{VARNHOLT_FATAL};
}
