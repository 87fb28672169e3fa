// SPDX-License-Identifier: MIT
// The two output files: the tree file (the tree drawn with code page 437 box bytes, before
// the reduction) and the preprocessed route file (after it). Every line of both ends with
// CR LF, on every system.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console.h"
#include "file_opener.h"
#include "node_store.h"

// The most addresses on one line of the preprocessed route file and of its unrouted section.
constexpr int LINKS_PER_LINE = 5;

// Writes one output file through a buffer, formatting numbers and addresses straight
// into it. A file that cannot be created, written or finished is reported on standard
// error once; finish() says whether all went well. A writer destroyed before its
// finish() abandons its file.
class TLineWriter {
 public:
  TLineWriter(TFileOpener& files, const std::string& name, TConsole& console);
  ~TLineWriter() = default;
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  bool is_open() const { return file_ != nullptr; }
  // Appends text that holds no line feed.
  void put(std::string_view text) {
    if (text.size() > CAPACITY - used_) {
      put_long(text);
      return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // number_text(n).
  void put_number(int32_t n) {
    room(NUMBER_TEXT_ROOM);
    used_ = static_cast<size_t>(format_number_text(buffer_.get() + used_, n) - buffer_.get());
  }
  // The address as its to_text() reads.
  void put_address(const TAddress& address);
  // Ends the line: CR LF.
  void end_line() {
    room(2);
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    if (used_ >= FLUSH_SIZE) flush();
  }
  // Writes what is left and finishes the file; false when creating, writing or
  // finishing failed.
  bool finish();

  // For a line built in place: room for up to count (at most MAX_ROOM) bytes of text
  // without a line feed; end_room takes the end of what was written there.
  static constexpr size_t MAX_ROOM = 8192;
  char* begin_room(size_t count) {
    room(count);
    return buffer_.get() + used_;
  }
  void end_room(const char* end) {
    used_ = static_cast<size_t>(end - buffer_.get());
    if (used_ >= FLUSH_SIZE) flush();
  }

 private:
  static constexpr size_t FLUSH_SIZE = size_t{1} << 18;
  static constexpr size_t CAPACITY = FLUSH_SIZE + MAX_ROOM;
  // Room for count more bytes (count is at most MAX_ROOM).
  void room(size_t count) {
    if (count > CAPACITY - used_) flush();
  }
  void put_long(std::string_view text);
  void flush();
  void write(const char* data, size_t size);
  void write_failed();

  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::string name_;
  TConsole& console_;
  std::unique_ptr<TOutputFile> file_;
  bool failed_ = false;
};

// Writes the preprocessed route file through files; false when the file could not be
// written.
bool write_route_file(const TNodeStore& store, TFileOpener& files, const std::string& name,
                      TConsole& console);

// Writes the tree from the downlink lists through files; false when the file could not
// be written.
bool write_tree_file(const TNodeStore& store, TFileOpener& files, const std::string& name,
                     TConsole& console);
