// SPDX-License-Identifier: MIT
// Where rou's text goes: standard output, or the -o file, which the run's file opener
// writes beside its name and puts in place only when every byte was written, so that a
// tosser never reads half an include file. The text is gathered in one block and written
// a block at a time.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console.h"
#include "file_opener.h"

class TOutput {
 public:
  explicit TOutput(TConsole& console);
  // The -o file instead of standard output; false, the message written, when it cannot
  // be made (keep: the file being read, which it must not replace).
  bool open(TFileOpener& files, const std::string& name, const TInputFile& keep);

  // Room for size bytes at the end of the text: the caller writes there and hands the
  // end of what it wrote to advance().
  char* room(size_t size) {
    if (capacity_ - used_ < size) make_room(size);
    return block_.get() + used_;
  }
  void advance(const char* end) { used_ = static_cast<size_t>(end - block_.get()); }
  TOutput& operator+=(std::string_view text) {
    char* at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  TOutput& operator+=(char c) {
    *room(1) = c;
    ++used_;
    return *this;
  }

  // Writes the rest and puts the file in place; false, the message written and the old
  // file left as it was, when anything could not be written.
  bool commit();

 private:
  // Writes what the block holds, and makes it hold size bytes at least.
  void make_room(size_t size);

  TConsole& console_;
  std::string name_;  // of the -o file; empty for standard output
  TStreamOutput stream_;
  std::unique_ptr<TOutputFile> file_;
  TOutputFile* output_;
  std::unique_ptr<char[]> block_;
  size_t capacity_;
  size_t used_ = 0;
  int error_ = 0;  // the reason of the first failed write, once one failed
  bool failed_ = false;
};

// Copies a text to at; returns its end.
inline char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
