// SPDX-License-Identifier: MIT
// Reading DOS text files: every carriage return is dropped, a 0x1A byte ends the file,
// lines end at a line feed. Lines of any length are delivered whole.
//
// The reader takes its bytes from a TByteSource, so tests and fuzzers can feed it bytes
// from memory; files are opened through the run's file opener. It reads large blocks and
// hands out each line as a view into its block: nothing is allocated per line, only when
// a line is longer than the block, which then grows to hold it.
//
// A reader that stops at control bytes looks at every byte as it arrives, before any
// line is made of it: a file of binary bytes with no line feed (a device that never
// ends, such as /dev/zero) is refused at its first control byte, not held whole.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "byte_source.h"

// What a reader makes of a control byte other than tab, line feed and form feed (the
// carriage returns are dropped and 0x1A ends the file before this is asked).
enum class TControlBytes {
  READ,  // a byte like any other
  STOP,  // the end of the text: the lines before it are delivered, its own line is not
};

// Splits a DOS text file into lines. A last line without a line feed is delivered too.
class TTextLineReader {
 public:
  explicit TTextLineReader(TByteSource& source, TControlBytes control = TControlBytes::READ);
  // The next line, without its line feed and with its carriage returns dropped; valid
  // until the next call. False at the end of the file. The byte after the line is a
  // line feed, also after a last line that has none in the file: a scanner can stop
  // there without testing for the end of the line at every character.
  bool next_line(std::string_view& line);
  // Whether a 0x1A byte has ended the file (the bytes after it are not read).
  bool ended_by_mark() const { return ended_by_mark_; }
  // The control byte that ended the text (STOP), if one did: it stands in the line after
  // the last one delivered.
  std::optional<unsigned char> control_byte() const { return control_byte_; }

 private:
  // Moves the unread bytes to the front of the block and reads more after them; false
  // when the source gave nothing more.
  bool refill();
  // The block holds room bytes from now on (and the unread ones it holds).
  void grow(size_t room);

  TByteSource& source_;
  std::unique_ptr<char[]> block_;  // the bytes read, and room for a line feed after them
  size_t room_;                    // the bytes it can hold, less that one
  unsigned reads_ = 0;             // the reads made, up to the switch to large blocks
  TControlBytes control_;
  std::optional<unsigned char> control_byte_;
  size_t start_ = 0;    // first unread byte of block_
  size_t end_ = 0;      // end of the valid bytes of block_ (carriage returns already dropped)
  size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
  bool at_end_ = false;
  bool ended_by_mark_ = false;
};

// Cuts the next token (a maximal run of characters other than blank and tab) off the
// front of text; false, with text emptied, when only blanks and tabs are left.
bool next_token(std::string_view& text, std::string_view& token);
