// SPDX-License-Identifier: MIT
// The pipe feeder: an anonymous pipe named through /dev/fd, or a Windows named pipe.
#include "pipe_feeder.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#else
#include <unistd.h>

#include <csignal>
#endif

TPipeFeeder::TPipeFeeder(std::string bytes) : bytes_(std::move(bytes)) {
  // The bytes in one piece, then the end.
  next_ = [this, given = false]() mutable {
    std::string_view piece = given ? std::string_view() : std::string_view(bytes_);
    given = true;
    return piece;
  };
  start();
}

TPipeFeeder::TPipeFeeder(std::function<std::string_view()> next) : next_(std::move(next)) {
  start();
}

#ifdef _WIN32

void TPipeFeeder::start() {
  static std::atomic<unsigned> pipes{0};
  path_ = "\\\\.\\pipe\\route_tools_test_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(pipes++);
  HANDLE server = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 65536, 65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) throw std::runtime_error("no named pipe");
  server_ = server;
  feeder_ = std::thread([this, server] {
    if (ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      bool open = true;
      for (std::string_view piece = next_(); open && !piece.empty(); piece = next_()) {
        size_t done = 0;
        while (done < piece.size()) {
          DWORD put = 0;
          DWORD count = static_cast<DWORD>(std::min<size_t>(piece.size() - done, 65536));
          if (!WriteFile(server, piece.data() + done, count, &put, nullptr)) {
            open = false;
            break;
          }
          done += put;
        }
      }
      FlushFileBuffers(server);
    }
    CloseHandle(server);
  });
}

TPipeFeeder::~TPipeFeeder() {
  // A feeder still waiting for its reader is let go by a reader of our own.
  HANDLE client = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  feeder_.join();
}

#else

void TPipeFeeder::start() {
  // A reader that stops early closes the pipe: the feeder's write then fails instead of
  // ending the test process by signal.
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("no pipe");
  read_end_ = ends[0];
  write_end_ = ends[1];
  path_ = "/dev/fd/" + std::to_string(read_end_);
  feeder_ = std::thread([this] {
    bool open = true;
    for (std::string_view piece = next_(); open && !piece.empty(); piece = next_()) {
      size_t done = 0;
      while (done < piece.size()) {
        ssize_t put = ::write(write_end_, piece.data() + done, piece.size() - done);
        if (put <= 0) {
          open = false;
          break;
        }
        done += static_cast<size_t>(put);
      }
    }
    ::close(write_end_);
  });
}

TPipeFeeder::~TPipeFeeder() {
  ::close(read_end_);
  feeder_.join();
}

#endif
