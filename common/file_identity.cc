// SPDX-License-Identifier: MIT
// File identities from the system (see file_identity.h).
#include "file_identity.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
// Only the file identity calls are used; the min and max macros would hide std::min.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#ifdef _WIN32
namespace {

// Windows has no inode numbers (stat gives 0 for every file): a file is known by the
// serial number of its volume and its index there. Only disk files have them.
std::optional<TFileIdentity> identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return TFileIdentity{info.dwVolumeSerialNumber,
                       uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

}  // namespace

std::optional<TFileIdentity> identity_of(std::FILE* file) {
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

std::optional<TFileIdentity> identity_of(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  // No access is asked for: the file's information is all that is read, and a file
  // that others hold open is reached all the same.
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<TFileIdentity> identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}
#else
std::optional<TFileIdentity> identity_of(std::FILE* file) {
  struct stat info;
  if (::fstat(fileno(file), &info) != 0) return std::nullopt;
  return TFileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<TFileIdentity> identity_of(const std::string& name) {
  struct stat info;
  if (name.find('\0') != std::string::npos || ::stat(name.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return TFileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
#endif
