// SPDX-License-Identifier: MIT
// The one way a run opens files. Every file a tool reads or writes, whatever names it,
// is opened through the TFileOpener its run is given: the system's files in the
// programs, bytes in memory or a confined folder in tests and fuzz targets.
//
// An output file is written through a TOutputFile and becomes the output only by its
// finish(): an output that is destroyed without it is abandoned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "byte_source.h"

// An open input file.
class TInputFile : public TByteSource {
 public:
  // The size of a regular file as it was opened, which a reader may read it by; none for
  // a pipe, a terminal or a device, which are read until they end.
  virtual std::optional<uint64_t> regular_size() const = 0;
  // Closes the file; false when closing failed. Destroying it closes it too.
  virtual bool close() { return true; }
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
  // Creates (or empties) a file for writing. None when it cannot be created, when the
  // name holds a NUL byte, or when it is the file that keep reads (not null): writing it
  // would destroy the input being read. May throw std::bad_alloc.
  virtual std::unique_ptr<TOutputFile> open_output(const std::string& name,
                                                   const TInputFile* keep) = 0;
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
