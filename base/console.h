// SPDX-License-Identifier: MIT
// The two console streams of a run. Standard output is flushed before anything goes to
// standard error, and standard error after every write, so that a shared console shows
// the texts in the order they were made while a redirection still separates them.
#pragma once

#include <ostream>

struct TConsole {
  std::ostream& out;
  std::ostream& err;

  // Writes the parts to standard error, as they are. Nothing is allocated, so this also
  // serves to report that memory ran out.
  template <class... Parts>
  void error(const Parts&... parts) {
    out.flush();
    (err << ... << parts);
    err.flush();
  }

  // The same, then a line feed.
  template <class... Parts>
  void error_line(const Parts&... parts) {
    error(parts..., '\n');
  }
};
