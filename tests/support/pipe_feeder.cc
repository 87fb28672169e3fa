// The pipe feeder.
#include "pipe_feeder.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

TPipeFeeder::TPipeFeeder(std::string bytes) : bytes_(std::move(bytes)) {
  // A reader that stops early closes the pipe: the feeder's write then fails instead of
  // ending the test process by signal.
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("no pipe");
  read_end_ = ends[0];
  write_end_ = ends[1];
  path_ = "/dev/fd/" + std::to_string(read_end_);
  feeder_ = std::thread([this] {
    size_t done = 0;
    while (done < bytes_.size()) {
      ssize_t put = ::write(write_end_, bytes_.data() + done, bytes_.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(write_end_);
  });
}

TPipeFeeder::~TPipeFeeder() {
  ::close(read_end_);
  feeder_.join();
}
