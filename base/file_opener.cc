// SPDX-License-Identifier: MIT
// The system's files, and memory and console streams as sources and outputs.
#include "file_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
// Only the file identity calls are used; the min and max macros would hide std::min
// (the MinGW C++ library asks for them to be left out already).
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// What every file is opened with besides its access mode: its bytes as they are (no
// text mode that would turn CR LF into LF or end the data at 0x1A), and closed in the
// programs a tool starts.
#ifdef _WIN32
constexpr int FILE_OPEN_FLAGS = O_BINARY | O_NOINHERIT;
#else
constexpr int FILE_OPEN_FLAGS = O_CLOEXEC;
#endif

int open_retrying(const std::string& name, int flags) {
  int handle;
  do {
    handle = ::open(name.c_str(), flags | FILE_OPEN_FLAGS, 0666);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Whether two open files are distinct, so that writing one cannot destroy the other;
// false also when that cannot be told.
bool distinct_files(int one, int other) {
#ifdef _WIN32
  // Windows has no inode numbers (fstat gives 0 for every file): a file is known by the
  // serial number of its volume and its index there. Only disk files have them; a
  // console, a pipe or the NUL device is never the input's file.
  HANDLE handles[2] = {reinterpret_cast<HANDLE>(_get_osfhandle(one)),
                       reinterpret_cast<HANDLE>(_get_osfhandle(other))};
  BY_HANDLE_FILE_INFORMATION info[2];
  for (int i = 0; i < 2; ++i) {
    if (handles[i] == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handles[i]) != FILE_TYPE_DISK) return true;
    if (!GetFileInformationByHandle(handles[i], &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber != info[1].dwVolumeSerialNumber ||
         info[0].nFileIndexHigh != info[1].nFileIndexHigh ||
         info[0].nFileIndexLow != info[1].nFileIndexLow;
#else
  struct stat one_info, other_info;
  return ::fstat(one, &one_info) == 0 && ::fstat(other, &other_info) == 0 &&
         !(one_info.st_dev == other_info.st_dev && one_info.st_ino == other_info.st_ino);
#endif
}

class TSystemInput : public TInputFile {
 public:
  TSystemInput(int handle, std::optional<uint64_t> size) : handle_(handle), size_(size) {}
  ~TSystemInput() override { close(); }
  TSystemInput(const TSystemInput&) = delete;
  TSystemInput& operator=(const TSystemInput&) = delete;

  // Retries interrupted and partial reads until size bytes arrived, the file ended or
  // a read failed.
  size_t read(char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size && handle_ >= 0) {
      ssize_t got = ::read(handle_, buffer + done, size - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        failed_ = true;
        break;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
  bool failed() const override { return failed_; }
  std::optional<uint64_t> regular_size() const override { return size_; }
  bool close() override {
    if (handle_ < 0) return true;
    return ::close(std::exchange(handle_, -1)) == 0;
  }
  int handle() const { return handle_; }

 private:
  int handle_;
  std::optional<uint64_t> size_;
  bool failed_ = false;
};

class TSystemOutput : public TOutputFile {
 public:
  explicit TSystemOutput(int handle) : handle_(handle) {}
  // Abandoned: the file keeps what was written to it.
  ~TSystemOutput() override {
    if (handle_ >= 0) ::close(handle_);
  }
  TSystemOutput(const TSystemOutput&) = delete;
  TSystemOutput& operator=(const TSystemOutput&) = delete;

  bool write(const char* data, size_t size) override {
    if (failed_ || handle_ < 0) return false;
    size_t done = 0;
    while (done < size) {
      ssize_t put = ::write(handle_, data + done, size - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failed_ = true;
        return false;
      }
      done += static_cast<size_t>(put);
    }
    return true;
  }
  bool finish() override {
    if (handle_ < 0) return false;
    bool closed = ::close(std::exchange(handle_, -1)) == 0;
    return closed && !failed_;
  }

 private:
  int handle_;
  bool failed_ = false;
};

class TSystemFiles : public TFileOpener {
 public:
  std::unique_ptr<TInputFile> open_input(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return nullptr;
    int handle = open_retrying(name, O_RDONLY);
    if (handle < 0) return nullptr;
    struct stat status;
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
      ::close(handle);
      return nullptr;
    }
    std::optional<uint64_t> size;
    if (S_ISREG(status.st_mode)) size = static_cast<uint64_t>(status.st_size);
    try {
      return std::make_unique<TSystemInput>(handle, size);
    } catch (...) {
      // Out of memory for the source: the file is not left open behind it.
      ::close(handle);
      throw;
    }
  }

  std::unique_ptr<TOutputFile> open_output(const std::string& name,
                                           const TInputFile* keep) override {
    if (name.find('\0') != std::string::npos) return nullptr;
    // Opened without emptying it: the input is refused before anything is lost.
    int handle = open_retrying(name, O_WRONLY | O_CREAT);
    if (handle < 0) return nullptr;
    bool ok = true;
    if (const auto* input = dynamic_cast<const TSystemInput*>(keep)) {
      ok = distinct_files(handle, input->handle());
    }
    struct stat status;
    ok = ok && ::fstat(handle, &status) == 0;
    if (ok && S_ISREG(status.st_mode)) ok = ::ftruncate(handle, 0) == 0;
    if (!ok) {
      ::close(handle);
      return nullptr;
    }
    try {
      return std::make_unique<TSystemOutput>(handle);
    } catch (...) {
      ::close(handle);
      throw;
    }
  }
};

}  // namespace

size_t TMemorySource::read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size());
  if (n > 0) std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return n;
}

TFileOpener& system_files() {
  static TSystemFiles files;
  return files;
}

bool TStreamOutput::write(const char* data, size_t size) {
  stream_.write(data, static_cast<std::streamsize>(size));
  return static_cast<bool>(stream_);
}

bool TStreamOutput::finish() {
  stream_.flush();
  return static_cast<bool>(stream_);
}
