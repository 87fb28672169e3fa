// SPDX-License-Identifier: MIT
// The one way a run opens files. Every file a tool reads or writes, whatever names it,
// is opened through the TFileOpener its run is given: the system's files in the
// programs, bytes in memory or a confined folder in tests and fuzz targets.
//
// An output file is written through a TOutputFile and becomes the output only by its
// finish(): an output that is destroyed without it is abandoned. A system file replaces
// its name whole at finish() (replacing_file.h): abandoned, or when anything failed, the
// name keeps the file it had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "replacing_file.h"

// An open input file.
class TInputFile : public TByteSource {
 public:
  // The size of a regular file as it was opened, which a reader may read it by; none for
  // a pipe, a terminal or a device, which are read until they end.
  virtual std::optional<uint64_t> regular_size() const = 0;
  // Closes the file; false when closing failed. Destroying it closes it too.
  virtual bool close() { return true; }
  // Which file this is (see TFileKey); none when that cannot be told, as for bytes in
  // memory.
  virtual std::optional<TFileKey> key() const { return std::nullopt; }
  // Whether read_at() reads this file: a regular file that can be read at any offset, by
  // several threads at once.
  virtual bool reads_at_offsets() const { return false; }
  // Reads up to size bytes from offset on, without moving the place that read() reads
  // at; safe to call from several threads at once. Fewer bytes only at the end of the
  // file or when a read failed, which sets failed.
  virtual size_t read_at(uint64_t offset, char* buffer, size_t size, bool& failed) const {
    static_cast<void>(offset);
    static_cast<void>(buffer);
    static_cast<void>(size);
    failed = true;
    return 0;
  }
};

// The bytes of an input file from one offset up to another (or to its end) as a source
// of their own, read with read_at(): several of them read one file at once.
class TFileRange : public TByteSource {
 public:
  static constexpr uint64_t TO_END = UINT64_MAX;
  TFileRange(const TInputFile& file, uint64_t from, uint64_t to)
      : file_(file), at_(from), to_(to) {}
  size_t read(char* buffer, size_t size) override {
    if (failed_ || at_ >= to_) return 0;
    if (to_ - at_ < size) size = static_cast<size_t>(to_ - at_);
    const size_t got = file_.read_at(at_, buffer, size, failed_);
    at_ += got;
    return got;
  }
  bool failed() const override { return failed_; }

 private:
  const TInputFile& file_;
  uint64_t at_;
  uint64_t to_;
  bool failed_ = false;
};

// An output being written.
class TOutputFile {
 public:
  // Without finish(), the output is abandoned.
  virtual ~TOutputFile() = default;
  // Writes the bytes; false when they could not all be written (and on every write
  // after a failed one).
  virtual bool write(const char* data, size_t size) = 0;
  // Writes what is still held and closes the output; true when every byte was written
  // and the close succeeded. Nothing is written after it.
  virtual bool finish() = 0;
};

class TFileOpener {
 public:
  virtual ~TFileOpener() = default;
  // Opens a file for reading. None when it cannot be opened, when the name holds a NUL
  // byte (such a name names no file) or when it names a directory. May throw
  // std::bad_alloc.
  virtual std::unique_ptr<TInputFile> open_input(const std::string& name) = 0;
  // Begins a file to be written, which replaces the name (or is made) at finish(). None
  // when it cannot be made (errno says why), when the name holds a NUL byte, or when it
  // is the file that keep reads (not null): the output must not replace the input being
  // read. in_place says what becomes of a file whose folder lets no new file be made
  // (TInPlace): by default it is written in place. May throw std::bad_alloc.
  virtual std::unique_ptr<TOutputFile> open_output(const std::string& name, const TInputFile* keep,
                                                   TInPlace in_place = TInPlace::ALLOWED) = 0;
  // Which file the name reaches now (through its links); none when it reaches none, or
  // when that cannot be told.
  virtual std::optional<TFileKey> key_of(const std::string& name) {
    static_cast<void>(name);
    return std::nullopt;
  }
};

// The system's files, for the programs. Allocates nothing but the objects it returns.
TFileOpener& system_files();

// A console stream as an output: finish() flushes it and closes nothing. What was written
// to it cannot be taken back: abandoned, it is flushed all the same.
class TStreamOutput : public TOutputFile {
 public:
  explicit TStreamOutput(std::ostream& stream) : stream_(stream) {}
  ~TStreamOutput() override { stream_.flush(); }
  TStreamOutput(const TStreamOutput&) = delete;
  TStreamOutput& operator=(const TStreamOutput&) = delete;
  bool write(const char* data, size_t size) override;
  bool finish() override;

 private:
  std::ostream& stream_;
};
