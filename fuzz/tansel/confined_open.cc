// SPDX-License-Identifier: MIT
// The confined open calls of the preprocessor's fuzz target.
#include "confined_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int scratch_folder = -1;

// The names opened for writing, kept without allocating: the calls come from inside a
// run, where an allocation must not be added.
constexpr size_t MAX_NAMES = 16;
constexpr size_t MAX_NAME = 256;
char written[MAX_NAMES][MAX_NAME];
size_t written_count = 0;

void note_written(const char* name) {
  size_t length = std::strlen(name);
  if (written_count == MAX_NAMES || length >= MAX_NAME) return;
  std::memcpy(written[written_count++], name, length + 1);
}

// Without openat2 (kernels before 5.6): a name by itself, refused when it is absolute or
// climbs with "..", and opened without following a symbolic link at its end (the folder
// holds none: only the target and the tool make files in it).
int open_by_name(const char* name, int flags, mode_t mode) {
  std::string_view text(name);
  bool climbs = text.starts_with("/");
  for (size_t start = 0; start <= text.size() && !climbs;) {
    size_t slash = text.find('/', start);
    if (text.substr(start, slash - start) == "..") climbs = true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (climbs) {
    errno = EXDEV;
    return -1;
  }
  return ::openat(scratch_folder, name, flags | O_NOFOLLOW, mode);
}

int open_flags(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return -1;
  }
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*c == 'x') flags |= O_EXCL;
  }
  return flags;
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

void confine_files_to(int folder) { scratch_folder = folder; }

int open_confined(const char* name, int flags, mode_t mode) {
  if (scratch_folder < 0) {
    errno = EACCES;
    return -1;
  }
  flags |= O_CLOEXEC;
  if ((flags & (O_CREAT | O_TMPFILE)) == 0) mode = 0;
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int handle = static_cast<int>(syscall(SYS_openat2, scratch_folder, name, &how, sizeof how));
  if (handle < 0 && errno == ENOSYS) handle = open_by_name(name, flags, mode);
  if (handle >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0) note_written(name);
  return handle;
}

std::vector<std::string> take_written_names() {
  std::vector<std::string> names(written, written + written_count);
  written_count = 0;
  return names;
}

// The renamed calls of the tool's libraries.
extern "C" {

FILE* confined_fopen(const char* name, const char* mode) {
  int flags = open_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  int handle = open_confined(name, flags, 0666);
  if (handle < 0) return nullptr;
  FILE* file = ::fdopen(handle, mode);
  if (file == nullptr) ::close(handle);
  return file;
}

FILE* confined_fopen64(const char* name, const char* mode) { return confined_fopen(name, mode); }

int confined_open(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_confined(name, flags, mode);
}

int confined_open64(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_confined(name, flags, mode);
}

// The folder handle a run passes is ignored: its names resolve beneath the scratch
// folder like all others.
int confined_openat(int, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_confined(name, flags, mode);
}

int confined_openat64(int, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_confined(name, flags, mode);
}

int confined_creat(const char* name, mode_t mode) {
  return open_confined(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

}  // extern "C"
