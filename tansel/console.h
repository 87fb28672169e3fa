// The two console streams of a run. Standard output is flushed before anything goes to
// standard error, so that a shared console shows the texts in the order they were made.
#pragma once

#include <ostream>
#include <string_view>

struct TConsole {
  std::ostream& out;
  std::ostream& err;

  // Writes text and a line feed to standard error.
  void error_line(std::string_view text) {
    out.flush();
    err << text << '\n';
    err.flush();
  }
};
