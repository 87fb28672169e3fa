// SPDX-License-Identifier: MIT
// How every file of the tools is opened on the system: its bytes as they are (no text
// mode that would turn CR LF into LF or end the data at 0x1A), closed in the programs a
// tool starts, and the open tried again when a signal broke it off.
#pragma once

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <string>

#ifdef _WIN32
constexpr int FILE_OPEN_FLAGS = O_BINARY | O_NOINHERIT;
#else
constexpr int FILE_OPEN_FLAGS = O_CLOEXEC;
#endif

// The file's handle, or -1 with errno set.
inline int open_retrying(const std::string& name, int flags) {
  int handle;
  do {
    handle = ::open(name.c_str(), flags | FILE_OPEN_FLAGS, 0666);
  } while (handle < 0 && errno == EINTR);
  return handle;
}
