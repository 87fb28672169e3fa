// SPDX-License-Identifier: MIT
// Bytes fed through a pipe by a thread of their own, as a shell's process substitution
// or a decompressor would feed them: the reading side is not a regular file, has no size
// and ends only when the writer closes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

class TPipeFeeder {
 public:
  explicit TPipeFeeder(std::string bytes);
  // Feeds the pieces that next gives, called on the feeder's thread, until it gives an
  // empty one: more bytes than memory holds. A piece stays valid until the next call.
  explicit TPipeFeeder(std::function<std::string_view()> next);
  // Ends the feeder: also one whose reader stopped early or never came.
  ~TPipeFeeder();
  TPipeFeeder(const TPipeFeeder&) = delete;
  TPipeFeeder& operator=(const TPipeFeeder&) = delete;

  // A path that opens the reading side: /dev/fd/N, or on Windows a named pipe.
  const std::string& path() const { return path_; }

 private:
  // Makes the pipe and starts the thread that feeds it from next_.
  void start();

  std::string bytes_;
  std::function<std::string_view()> next_;
  std::string path_;
#ifdef _WIN32
  void* server_ = nullptr;  // the named pipe's handle
#else
  int read_end_ = -1;
  int write_end_ = -1;
#endif
  std::thread feeder_;
};
