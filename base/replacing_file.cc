// SPDX-License-Identifier: MIT
// Replacing an output file whole (see replacing_file.h).
#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
// Only the file calls are used; the min and max macros would hide std::min.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ending_signals.h"
#include "system_open.h"

namespace {

// The most links followed from a name to its file, as the system's own limit.
constexpr int MAX_LINKS = 40;

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

#ifndef _WIN32
// The file a name reaches through its symbolic links (the name itself when it is none,
// or when it does not exist yet). A link's relative target is taken from the link's own
// folder. A loop of links ends at the limit, and opening its end then fails.
std::string end_of_links(const std::string& name) {
  std::string path = name;
  for (int i = 0; i < MAX_LINKS; ++i) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) break;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next.empty()) break;
    if (next[0] != '/') {
      size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    }
    path = std::move(next);
  }
  return path;
}
#endif

// The new file named by name, whose last six characters are chosen here; -1 when none
// can be made there. Allocates nothing.
int make_temporary(std::string& name) {
#ifdef _WIN32
  // Six letters from the process, the time and a count; O_EXCL makes sure that the name
  // was free. (The C runtime's _mktemp_s runs out after 26 names of one pattern.)
  static uint64_t count = 0;
  const uint64_t seed = uint64_t{GetCurrentProcessId()} << 32 ^ GetTickCount64();
  const size_t letters = name.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t value = (seed + ++count) * 0x9E3779B97F4A7C15u;
    for (size_t i = letters; i < name.size(); ++i) {
      name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      value /= 36;
    }
    int handle =
        _open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | FILE_OPEN_FLAGS, _S_IREAD | _S_IWRITE);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;
#else
  int handle;
  do {
    handle = ::mkostemp(name.data(), O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
#endif
}

// Whether an open file is a file on a disk, which a new file can replace; a device (such
// as /dev/null or NUL), a pipe or a terminal is not, and is written where it is.
bool is_disk_file(int handle) {
  struct stat status;
  const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
#ifdef _WIN32
  // The C runtime may call a device a regular file; the system's own file type tells.
  return regular && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(handle))) == FILE_TYPE_DISK;
#else
  return regular;
#endif
}

bool flush_to_disk(int handle) {
#ifdef _WIN32
  return _commit(handle) == 0;
#else
  while (::fsync(handle) != 0) {
    if (errno != EINTR) return errno == EINVAL || errno == EROFS;  // cannot be synced
  }
  return true;
#endif
}

// Gives the new file the name of the old one in one step.
bool replace(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
  return MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace

std::optional<TFileKey> key_of_handle(int handle) {
#ifdef _WIN32
  // Windows has no inode numbers (fstat gives 0 for every file): a file is known by the
  // serial number of its volume and its index there. Only disk files have them.
  HANDLE system_handle = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  BY_HANDLE_FILE_INFORMATION info;
  if (system_handle == INVALID_HANDLE_VALUE || GetFileType(system_handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(system_handle, &info)) {
    return std::nullopt;
  }
  return TFileKey{info.dwVolumeSerialNumber,
                  uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
#else
  struct stat status;
  if (::fstat(handle, &status) != 0) return std::nullopt;
  return TFileKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#endif
}

std::optional<TFileKey> key_of_name(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
#ifdef _WIN32
  // No access is asked for: only the file's information is read, also of a file that
  // others hold open.
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return TFileKey{info.dwVolumeSerialNumber,
                  uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
#else
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  return TFileKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#endif
}

TReplacingFile::~TReplacingFile() { abandon(); }

bool TReplacingFile::open(const std::string& name, std::optional<TFileKey> refuse,
                          TInPlace in_place) {
  abandon();
  failed_ = false;
  in_place_ = false;
  if (name.empty() || name.find('\0') != std::string::npos || is_separator(name.back())) {
    return false;
  }

  // The file the name reaches now, as the system opens it: it must be one that may be
  // written (not a folder), and not the one refused. It is opened without being emptied,
  // so nothing is lost when it is refused; only a name that reaches no file at all is
  // made anew.
  int old_handle = open_retrying(name, O_WRONLY);
  if (old_handle < 0 && errno != ENOENT) return false;
  const bool exists = old_handle >= 0;
  struct stat old {};
  if (exists) {
    if (::fstat(old_handle, &old) != 0 || (refuse && key_of_handle(old_handle) == refuse)) {
      ::close(old_handle);
      return false;
    }
    // A device or a pipe (also /dev/stdout) is written as it is: it cannot be replaced,
    // and must not be.
    if (!is_disk_file(old_handle)) {
      handle_ = old_handle;
      in_place_ = true;
      return true;
    }
  }

  // A file on a disk, or none yet: the new file goes beside the end of the name's links.
  try {
#ifdef _WIN32
    target_ = name;
#else
    target_ = end_of_links(name);
#endif
    temporary_ = target_ + ".new-XXXXXX";
  } catch (...) {
    // Out of memory: no file is left open (on Windows an open file cannot be replaced).
    if (old_handle >= 0) ::close(old_handle);
    throw;
  }

  {
    // Noted at once for an ending signal to remove: no signal comes in between.
    const THeldSignals held;
    handle_ = make_temporary(temporary_);
    made_ = handle_ >= 0;
    if (made_) noted_ = note_new_file(temporary_.c_str(), handle_);
  }
  if (handle_ < 0) {
    const int error = errno;
    // No new file may be made in the folder, but the file itself may be written: it is
    // written in place, as it always was, unless the caller would rather keep it.
    if (old_handle >= 0 && in_place == TInPlace::ALLOWED && ::ftruncate(old_handle, 0) == 0) {
      handle_ = old_handle;
      in_place_ = true;
      return true;
    }
    if (old_handle >= 0) ::close(old_handle);
    errno = error;
    return false;
  }
  if (old_handle >= 0) ::close(old_handle);
#ifndef _WIN32
  if (exists) {
    // Owner and group first: a change of owner may clear the mode's set-id bits. A user
    // may not give a file away, so the owner stays theirs then.
    if (::fchown(handle_, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(handle_, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(handle_, old.st_mode & 07777);
  } else {
    // What a created file gets: 0666 less the umask (the new file was made private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(handle_, 0666 & ~mask);
  }
#endif
  return true;
}

bool TReplacingFile::write(const char* data, size_t size) {
  if (failed_ || handle_ < 0) return false;
  size_t done = 0;
  while (done < size) {
#ifdef _WIN32
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size - done, 1u << 30));
    int put = ::write(handle_, data + done, chunk);
#else
    ssize_t put = ::write(handle_, data + done, size - done);
#endif
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool TReplacingFile::commit() {
  if (handle_ < 0) return false;
  bool ok = !failed_;
  if (!in_place_) ok = flush_to_disk(handle_) && ok;
  ok = ::close(std::exchange(handle_, -1)) == 0 && ok;
  if (!in_place_) {
    const THeldSignals held;
    ok = ok && replace(temporary_, target_);
    if (!ok) ::remove(temporary_.c_str());
    forget();
  }
  return ok;
}

void TReplacingFile::abandon() {
  if (handle_ >= 0) ::close(std::exchange(handle_, -1));
  if (made_) {
    const THeldSignals held;
    ::remove(temporary_.c_str());
    forget();
  }
}

void TReplacingFile::forget() {
  forget_new_file(std::exchange(noted_, -1));
  made_ = false;
}
