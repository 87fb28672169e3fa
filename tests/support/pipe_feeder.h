// Bytes fed through a pipe by a thread of their own, as a shell's process substitution
// or a decompressor would feed them: the reading side is not a regular file, has no size
// and ends only when the writer closes it.
#pragma once

#include <string>
#include <thread>

class TPipeFeeder {
 public:
  explicit TPipeFeeder(std::string bytes);
  // Closes the reading side, so that a feeder whose reader stopped early ends too.
  ~TPipeFeeder();
  TPipeFeeder(const TPipeFeeder&) = delete;
  TPipeFeeder& operator=(const TPipeFeeder&) = delete;

  // A path that opens the reading side (/dev/fd/N).
  const std::string& path() const { return path_; }

 private:
  std::string bytes_;
  int read_end_ = -1;
  int write_end_ = -1;
  std::string path_;
  std::thread feeder_;
};
