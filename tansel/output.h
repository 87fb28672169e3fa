// The two output files: the tree file (the tree drawn with code page 437 box bytes, before
// the reduction) and the preprocessed route file (after it). Every line of both ends with
// CR LF, on every system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console.h"
#include "node_store.h"

// The most addresses on one line of the preprocessed route file and of its unrouted section.
constexpr int LINKS_PER_LINE = 5;

// Writes one output file through a buffer. A file that cannot be created, written or
// closed is reported on standard error once; finish() says whether all went well.
class TLineWriter {
 public:
  TLineWriter(const std::string& name, TConsole& console);
  ~TLineWriter();
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  bool is_open() const { return file_ != nullptr; }
  // Appends text that holds no line feed.
  void put(std::string_view text) { buffer_.append(text); }
  std::string& buffer() { return buffer_; }
  // Ends the line: CR LF.
  void end_line() {
    buffer_ += "\r\n";
    if (buffer_.size() >= FLUSH_SIZE) flush();
  }
  // Writes what is left and closes the file; false when creating, writing or closing failed.
  bool finish();

 private:
  static constexpr size_t FLUSH_SIZE = 1 << 16;
  void flush();
  void write_failed();

  std::string name_;
  TConsole& console_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

// Writes the preprocessed route file; false when the file could not be written.
bool write_route_file(const TNodeStore& store, const std::string& name, TConsole& console);

// Writes the tree from the downlink lists; false when the file could not be written.
bool write_tree_file(const TNodeStore& store, const std::string& name, TConsole& console);
