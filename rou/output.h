// SPDX-License-Identifier: MIT
// Where an export goes: standard output, or a file that is replaced only when the whole
// text has been written (the run's file opener writes it beside the file and renames it
// over it at the end), so that a tosser never reads half an include file.
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "address.h"
#include "console.h"
#include "file_opener.h"

class TExportOutput {
 public:
  // name empty: standard output (out). The file beside the target is opened through
  // files.
  TExportOutput(const std::string& name, std::ostream& out, TFileOpener& files, TConsole& console);
  ~TExportOutput();
  TExportOutput(const TExportOutput&) = delete;
  TExportOutput& operator=(const TExportOutput&) = delete;

  // Creates the file beside the target; false (the message written) when it cannot.
  bool open();

  // Text is appended here; pass() after each line writes a full block.
  TExportOutput& operator+=(std::string_view text) {
    if (text.size() > CAPACITY - used_) return append_long(text);
    std::memcpy(block_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  TExportOutput& operator+=(char c) {
    if (used_ == CAPACITY) write_block();
    block_[used_++] = c;
    return *this;
  }
  void append_number(int32_t n) {
    if (CAPACITY - used_ < NUMBER_TEXT_ROOM) write_block();
    used_ = static_cast<size_t>(format_number_text(block_.get() + used_, n) - block_.get());
  }
  // Room for size bytes (at most BLOCK) at the end of the text: the caller writes there
  // and hands the end of what it wrote to advance().
  char* room(size_t size) {
    if (CAPACITY - used_ < size) write_block();
    return block_.get() + used_;
  }
  void advance(const char* end) { used_ = static_cast<size_t>(end - block_.get()); }
  void pass() {
    if (used_ >= BLOCK) write_block();
  }

  // Writes the rest and puts the file in place; false (the message written, the target
  // untouched) when anything could not be written.
  bool commit();

 public:
  static constexpr size_t BLOCK = size_t{1} << 16;
  static constexpr size_t CAPACITY = 2 * BLOCK;

 private:
  TExportOutput& append_long(std::string_view text);
  void write_block();
  void write(const char* data, size_t size);
  void fail(int error);

  const std::string& name_;
  TFileOpener& files_;
  TConsole& console_;
  TStreamOutput stream_;
  std::unique_ptr<TOutputFile> file_;
  TOutputFile* output_;
  std::unique_ptr<char[]> block_;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// The same calls for a text in memory, so that one writer serves both.
inline void append_number(std::string& out, int32_t n) {
  char digits[NUMBER_TEXT_ROOM];
  out.append(digits, format_number_text(digits, n));
}
inline void append_number(TExportOutput& out, int32_t n) { out.append_number(n); }
