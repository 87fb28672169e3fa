// SPDX-License-Identifier: MIT
// Where an export goes: standard output, or a file that is replaced only when the whole
// text has been written (it is written beside the file under another name, then renamed
// over it), so that a tosser never reads half an include file.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "console.h"

class TExportOutput {
 public:
  // name empty: standard output (out).
  TExportOutput(const std::string& name, std::ostream& out, TConsole& console);
  ~TExportOutput();
  TExportOutput(const TExportOutput&) = delete;
  TExportOutput& operator=(const TExportOutput&) = delete;

  // Creates the file beside the target; false (the message written) when it cannot.
  bool open();
  // The text still to be written; lines are appended here and pass() called after each.
  std::string& text() { return text_; }
  void pass() {
    if (text_.size() >= BLOCK) write_block();
  }
  // Writes the rest and puts the file in place; false (the message written, the target
  // untouched) when anything could not be written.
  bool commit();

 private:
  static constexpr size_t BLOCK = size_t{1} << 16;
  void write_block();
  void fail(int error);

  const std::string& name_;
  std::ostream& out_;
  TConsole& console_;
  std::string temp_name_;
  std::FILE* file_ = nullptr;
  std::string text_;
  bool failed_ = false;
  int error_ = 0;
};
