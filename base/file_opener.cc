// SPDX-License-Identifier: MIT
// The system's files, and memory and console streams as sources and outputs.
#include "file_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "system_open.h"

namespace {

// Owns an open handle, which is -1 once closed; reads then return 0 bytes without reporting a
// failure. The size is set for regular files only, and so also tells whether the file can be read
// at offsets.
class TSystemInput : public TInputFile {
 public:
  TSystemInput(int handle, std::optional<uint64_t> size) : handle_(handle), size_(size) {}
  ~TSystemInput() override { close(); }
  TSystemInput(const TSystemInput&) = delete;
  TSystemInput& operator=(const TSystemInput&) = delete;

  size_t read(char* buffer, size_t size) override {
    return read_fully(size, failed_,
                      [&](size_t done) { return ::read(handle_, buffer + done, size - done); });
  }
  bool failed() const override { return failed_; }
  std::optional<uint64_t> regular_size() const override { return size_; }
  bool close() override {
    if (handle_ < 0) return true;
    // The handle is given up before the close, so the destructor never closes the same number
    // twice, even when this close failed; by then the number may belong to another file.
    return ::close(std::exchange(handle_, -1)) == 0;
  }
  int handle() const { return handle_; }
  std::optional<TFileKey> key() const override {
    return handle_ >= 0 ? key_of_handle(handle_) : std::nullopt;
  }
#ifndef _WIN32
  bool reads_at_offsets() const override { return size_.has_value() && handle_ >= 0; }
  size_t read_at(uint64_t offset, char* buffer, size_t size, bool& failed) const override {
    // The failure goes to the caller's own flag, not to failed_, so threads reading at once share
    // no changing state.
    return read_fully(size, failed, [&](size_t done) {
      return ::pread(handle_, buffer + done, size - done, static_cast<off_t>(offset + done));
    });
  }
#endif

 private:
  // Retries interrupted and partial reads (read_from(done) reads the rest after done
  // bytes) until size bytes arrived, the file ended or a read failed (failed set).
  template <class ReadFrom>
  size_t read_fully(size_t size, bool& failed, ReadFrom read_from) const {
    size_t done = 0;
    // A pipe may deliver less than asked: of 100 bytes, 60 may come first, and the next round asks
    // for 40 from position 60 on.
    while (done < size && handle_ >= 0) {
      const auto got = read_from(done);
      if (got < 0) {
        // A signal interrupted the call before it read anything, so the same read is tried again
        // with done unchanged.
        if (errno == EINTR) continue;
        failed = true;
        break;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
  int handle_;
  std::optional<uint64_t> size_;
  bool failed_ = false;
};

// A system file, which replaces its name only at finish().
class TSystemOutput : public TOutputFile {
 public:
  TReplacingFile file;
  bool write(const char* data, size_t size) override { return file.write(data, size); }
  bool finish() override { return file.commit(); }
};

class TSystemFiles : public TFileOpener {
 public:
  std::unique_ptr<TInputFile> open_input(const std::string& name) override {
    // The system reads a name only up to its first NUL, so "a\0b" would otherwise open "a".
    if (name.find('\0') != std::string::npos) return nullptr;
    int handle = open_retrying(name, O_RDONLY);
    if (handle < 0) return nullptr;
    struct stat status;
    // Asked of the handle rather than the name, so the answer is about the file that was opened. A
    // directory can be opened read-only on POSIX systems, hence the check here.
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

  std::unique_ptr<TOutputFile> open_output(const std::string& name, const TInputFile* keep,
                                           TInPlace in_place) override {
    // Made before any file is opened: running out of memory leaves none open.
    auto output = std::make_unique<TSystemOutput>();
    std::optional<TFileKey> refuse;
    // The cast gives null for a null keep and for inputs of another kind; refuse then stays empty,
    // as it does for an input already closed.
    if (const auto* input = dynamic_cast<const TSystemInput*>(keep)) refuse = input->key();
    if (!output->file.open(name, refuse, in_place)) return nullptr;
    return output;
  }

  std::optional<TFileKey> key_of(const std::string& name) override { return key_of_name(name); }
};

}  // namespace

size_t TMemorySource::read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size());
  if (n > 0) std::memcpy(buffer, data_.data(), n);
  // Only the view moves on; the bytes stay as they are. With 10 bytes left, reads of 8 return 8,
  // then 2, then 0.
  data_.remove_prefix(n);
  return n;
}

TFileOpener& system_files() {
  // Built on the first call, and once only even when threads make that call together.
  static TSystemFiles files;
  return files;
}

bool TStreamOutput::write(const char* data, size_t size) {
  stream_.write(data, static_cast<std::streamsize>(size));
  // A stream that has failed stays failed until cleared, so later writes return false too.
  return static_cast<bool>(stream_);
}

bool TStreamOutput::finish() {
  // Buffered bytes may fail only when flushed, so the state is tested after it.
  stream_.flush();
  return static_cast<bool>(stream_);
}
