// SPDX-License-Identifier: MIT
// Where an export goes: standard output, or a file that is replaced only when the whole
// text has been written (the run's file opener writes it beside the file and renames it
// over it at the end), so that a tosser never reads half an include file.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "address.h"
#include "console.h"
#include "file_opener.h"

// Memory that an earlier step is done with, lent to the slots of write_pieces: none is
// then asked of the system for them, nor faulted in page by page.
class TPieceRoom {
 public:
  // The room from at, size bytes long, in the block that owner holds.
  void lend(std::unique_ptr<char[]> owner, char* at, size_t size) {
    owner_ = std::move(owner);
    at_ = owner_ ? at : nullptr;
    size_ = owner_ ? size : 0;
  }
  // Gives the memory back.
  void clear() { lend(nullptr, nullptr, 0); }
  char* at() const { return at_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> owner_;
  char* at_ = nullptr;
  size_t size_ = 0;
};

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
  // The room that write_pieces() for this output may use (none: nullptr).
  void use_piece_room(const TPieceRoom* room) { piece_room_ = room; }
  const TPieceRoom* piece_room() const { return piece_room_; }
  // Writes text at once after what is held, without copying it into the block.
  void write_through(std::string_view text) {
    write_block();
    write(text.data(), text.size());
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
  const TPieceRoom* piece_room_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

// A piece of a text, made apart from the others (on a thread of its own) and written to
// the output in its turn: the calls of TExportOutput, into memory that grows as needed.
class TPieceText {
 public:
  TPieceText& operator+=(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  TPieceText& operator+=(char c) {
    *room(1) = c;
    ++used_;
    return *this;
  }
  char* room(size_t size) {
    if (capacity_ - used_ < size) grow(size);
    return text_ + used_;
  }
  void advance(const char* end) { used_ = static_cast<size_t>(end - text_); }
  void clear() { used_ = 0; }
  // Room for a piece of about size bytes at once.
  void reserve(size_t size) {
    if (capacity_ - used_ < size) grow(size);
  }
  // Makes the text (empty) in size bytes from at, owned elsewhere, as long as it fits.
  void borrow(char* at, size_t size) {
    block_.reset();
    text_ = at;
    capacity_ = size;
    borrowed_ = size;
    used_ = 0;
    scratch_ = nullptr;
    scratch_size_ = 0;
  }
  // The room a piece usually takes at most.
  static constexpr size_t PIECE_ROOM = size_t{1} << 18;
  // Room for count numbers that the maker of a piece may use while it makes it, kept
  // from piece to piece: taken anew for each, it would have the makers wait for each
  // other at the memory pool. In borrowed room, the end of it, while the text keeps
  // enough.
  uint64_t* scratch(size_t count);
  std::string_view text() const { return {text_, used_}; }

 private:
  void grow(size_t size);
  std::unique_ptr<char[]> block_;  // the text's own room, if it is not borrowed
  char* text_ = nullptr;
  size_t borrowed_ = 0;  // the size of the borrowed room
  std::unique_ptr<uint64_t[]> own_scratch_;
  uint64_t* scratch_ = nullptr;
  size_t scratch_size_ = 0;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// Writes a text of count pieces to out, piece after piece: make(i, text) makes piece i in
// text (empty at the call). With threads > 1 the pieces are made on that many threads at
// once, a few ahead of the one being written, and written in order, one at a time, by
// whichever of those threads finds the next piece made. An exception of make (or of put)
// ends the writing and is thrown again here.
void write_pieces(TExportOutput& out, size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make);
// The same, each piece handed to put in turn (with its number), in the room lent when
// there is enough.
void write_pieces(size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make,
                  const std::function<void(size_t, std::string_view)>& put,
                  const TPieceRoom* room = nullptr);

// The same calls for a text in memory, so that one writer serves both.
inline void append_number(std::string& out, int32_t n) {
  char digits[NUMBER_TEXT_ROOM];
  out.append(digits, format_number_text(digits, n));
}
inline void append_number(TExportOutput& out, int32_t n) { out.append_number(n); }
inline void append_number(TPieceText& out, int32_t n) {
  char* at = out.room(NUMBER_TEXT_ROOM);
  out.advance(format_number_text(at, n));
}
