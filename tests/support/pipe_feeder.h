// Bytes fed through a pipe by a thread of their own, as a shell's process substitution
// or a decompressor would feed them: the reading side is not a regular file, has no size
// and ends only when the writer closes it.
#pragma once

#include <string>
#include <thread>

class TPipeFeeder {
 public:
  explicit TPipeFeeder(std::string bytes);
  // Ends the feeder: also one whose reader stopped early or never came.
  ~TPipeFeeder();
  TPipeFeeder(const TPipeFeeder&) = delete;
  TPipeFeeder& operator=(const TPipeFeeder&) = delete;

  // A path that opens the reading side: /dev/fd/N, or on Windows a named pipe.
  const std::string& path() const { return path_; }

 private:
  std::string bytes_;
  std::string path_;
#ifdef _WIN32
  void* server_ = nullptr;  // the named pipe's handle
#else
  int read_end_ = -1;
  int write_end_ = -1;
#endif
  std::thread feeder_;
};
