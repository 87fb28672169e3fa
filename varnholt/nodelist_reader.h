// The nodelist reader: reads the nodelist in 16384-byte blocks and hands out its lines in
// place. Every line must end in CR LF and have its LF within its first 256 bytes; one
// 0x1A at the very end of the file is not data. A regular file is read by the size it
// has when opened; anything else (a pipe, a terminal) is read until it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Outcomes of the reader operations, kept in reader_status.
constexpr int READER_OK = 0;             // success; read_line delivered a line
constexpr int READER_OPEN_FAILED = -1;   // cannot open the file or read its size
constexpr int READER_CLOSE_FAILED = -2;  // closing the file failed
constexpr int READER_NO_MEMORY = -3;     // no memory for the reader
constexpr int READER_READ_FAILED = -4;   // a read delivered fewer bytes than asked for
constexpr int READER_END_OF_DATA = -5;   // all bytes read, last line complete: normal end
constexpr int READER_BAD_LINE = -6;      // LF without CR, no LF in 256 bytes, or cut off

constexpr size_t READER_BLOCK_SIZE = 16384;
// A line's LF must be one of its first 256 bytes: 254 characters, CR and LF at most.
constexpr size_t READER_MAX_LINE_BYTES = 256;

// Set by every reader operation to its outcome.
extern int reader_status;

// One open nodelist. Lines are handed out in place: no copy, no allocation per line.
struct nodelist_reader {
  unsigned char buffer[READER_BLOCK_SIZE];
  size_t line_start = 0;   // start of the line being read
  size_t position = 0;     // next byte to examine
  size_t data_end = 0;     // end of the valid bytes
  int handle = -1;         // the open file
  bool regular = true;     // a regular file, read by its size; else read to its end
  bool at_end = false;     // (not regular) the file has delivered its last byte
  bool held = false;       // (not regular) one byte after data_end was read but not yet
                           // handed out: it may be the file's final 0x1A
  int64_t file_size = 0;   // size when opened (regular files)
  int64_t bytes_read = 0;  // bytes of the file read into buffer so far
};

// Opens the nodelist and reads its first block; returns null on failure. Sets
// reader_status.
nodelist_reader* open_nodelist(const std::string& path);

// Returns the length of the next line's text (without CR LF), or a negative status
// (READER_READ_FAILED, READER_END_OF_DATA or READER_BAD_LINE). Sets reader_status. The
// text begins at buffer + line_start and stays valid until the next call.
int read_line(nodelist_reader& reader);

// The text of the line that read_line just delivered with the given length.
inline std::string_view line_text(const nodelist_reader& reader, int length) {
  return {reinterpret_cast<const char*>(reader.buffer + reader.line_start),
          static_cast<size_t>(length)};
}

// Closes the file and frees the reader; returns and sets READER_OK, or
// READER_CLOSE_FAILED when closing failed.
int close_nodelist(nodelist_reader* reader);
