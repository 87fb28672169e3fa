// SPDX-License-Identifier: MIT
// The confined open calls of the preprocessor's fuzz target.
#include "confined_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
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

// Whether a name stays beneath the folder by itself: not absolute, never climbing with
// "..". The folder holds no symbolic link (only the target and the tool make files in
// it), so such a name cannot leave it.
bool stays_beneath(const char* name) {
  std::string_view text(name);
  if (scratch_folder < 0 || text.starts_with("/")) return false;
  for (size_t start = 0; start <= text.size();) {
    size_t slash = text.find('/', start);
    if (text.substr(start, slash - start) == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Without openat2 (kernels before 5.6): a name by itself, refused when it leaves the
// folder, and opened without following a symbolic link at its end.
int open_by_name(const char* name, int flags, mode_t mode) {
  if (!stays_beneath(name)) {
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
  // A file opened to be written from its start; a file only opened for writing (to see
  // that it may be, before a new one replaces it) keeps its bytes.
  if (handle >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0 && (flags & (O_CREAT | O_TRUNC)) != 0 &&
      (flags & O_EXCL) == 0) {
    note_written(name);
  }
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

// The calls by which an output replaces its name whole: a new file beside it, its
// rename over the name, the removal of a new file given up, and the questions about the
// name first. Each resolves beneath the folder, or fails as for a file not there.
int confined_mkostemp(char* name_template, int flags) {
  size_t length = std::strlen(name_template);
  if (length < 6 || std::strcmp(name_template + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned value = ++counter;
    for (size_t i = length - 6; i < length; ++i) {
      name_template[i] = static_cast<char>('a' + value % 26);
      value /= 26;
    }
    int handle = open_confined(name_template, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;
}

int confined_mkostemp64(char* name_template, int flags) {
  return confined_mkostemp(name_template, flags);
}

int confined_rename(const char* from, const char* to) {
  if (!stays_beneath(from) || !stays_beneath(to)) {
    errno = EXDEV;
    return -1;
  }
  int result = ::renameat(scratch_folder, from, scratch_folder, to);
  if (result == 0) note_written(to);
  return result;
}

int confined_unlink(const char* name) {
  if (!stays_beneath(name)) {
    errno = ENOENT;
    return -1;
  }
  return ::unlinkat(scratch_folder, name, 0);
}

int confined_remove(const char* name) { return confined_unlink(name); }

int confined_stat(const char* name, struct stat* status) {
  if (!stays_beneath(name)) {
    errno = ENOENT;
    return -1;
  }
  return ::fstatat(scratch_folder, name, status, 0);
}

int confined_stat64(const char* name, struct stat* status) { return confined_stat(name, status); }

int confined_lstat(const char* name, struct stat* status) {
  if (!stays_beneath(name)) {
    errno = ENOENT;
    return -1;
  }
  return ::fstatat(scratch_folder, name, status, AT_SYMLINK_NOFOLLOW);
}

int confined_lstat64(const char* name, struct stat* status) {
  return confined_lstat(name, status);
}

ssize_t confined_readlink(const char* name, char* buffer, size_t size) {
  if (!stays_beneath(name)) {
    errno = ENOENT;
    return -1;
  }
  return ::readlinkat(scratch_folder, name, buffer, size);
}

}  // extern "C"
