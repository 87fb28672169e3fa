// SPDX-License-Identifier: MIT
// The nodelist reader: hands out the nodelist's lines in place. Every line must end in
// CR LF and have its LF within its first 256 bytes; one 0x1A at the very end of the file
// is not data. A regular file is read by the size it has when opened; anything else (a
// pipe, a terminal) is read until it ends.
//
// The file is read in large blocks, but bytes_read, which the progress display shows,
// follows blocks of 16384 bytes: the first block is 16384 bytes, and each later one is
// 16384 bytes less the bytes of the unfinished line carried over, read when a line
// reaches the end of the block before it. A read that falls short fails at the line
// where that 16384-byte block would have come short.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "file_opener.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Outcomes of the reader operations, kept in reader_status.
constexpr int READER_OK = 0;             // success; read_line delivered a line
constexpr int READER_OPEN_FAILED = -1;   // no file was opened
constexpr int READER_CLOSE_FAILED = -2;  // closing the file failed
constexpr int READER_NO_MEMORY = -3;     // no memory for the reader
constexpr int READER_READ_FAILED = -4;   // a read delivered fewer bytes than asked for
constexpr int READER_END_OF_DATA = -5;   // all bytes read, last line complete: normal end
constexpr int READER_BAD_LINE = -6;      // LF without CR, no LF in 256 bytes, or cut off

// The block that bytes_read counts in.
constexpr size_t READER_BLOCK_SIZE = 16384;
// What the buffer holds: one read fills it behind the unfinished line.
constexpr size_t READER_BUFFER_SIZE = 262144;
// A line's LF must be one of its first 256 bytes: 254 characters, CR and LF at most.
constexpr size_t READER_MAX_LINE_BYTES = 256;
// Line feeds are looked for in runs of this many bytes; the buffer has as many spare
// bytes behind it, so that a run may begin anywhere in it.
constexpr size_t READER_SCAN_BYTES = 64;

// Set by every reader operation to its outcome.
extern int reader_status;

// One open nodelist. Lines are handed out in place: no copy, no allocation per line.
struct nodelist_reader {
  std::unique_ptr<unsigned char[]> buffer;  // READER_BUFFER_SIZE bytes and READER_SCAN_BYTES
  size_t line_start = 0;                    // start of the line being read
  size_t position = 0;                      // next byte to examine
  size_t data_end = 0;                      // end of the valid bytes
  size_t block_end = 0;              // where the 16384-byte block of bytes_read ends in buffer;
                                     // a line that reaches it moves bytes_read on
  size_t scan_start = 0;             // the run of bytes looked at last...
  uint64_t line_feeds = 0;           // ...and its line feeds not yet handed out, one bit each
  int64_t buffer_start = 0;          // offset in the file of the buffer's first byte
  int64_t file_read = 0;             // bytes of the file read into buffer so far
  std::unique_ptr<TInputFile> file;  // the open nodelist
  bool regular = true;               // a regular file, read by its size; else read to its end
  bool at_end = false;               // the file has delivered its last byte
  bool cut_short = false;            // ...before its size was reached, or a read failed
  int64_t file_size = 0;             // size when opened (regular files)
  int64_t bytes_read = 0;            // bytes read by 16384-byte blocks (regular files), or
                                     // bytes read so far (others)
};

// Takes the open nodelist (its bytes from a file, a pipe or memory) and reads its first
// block; returns null on failure, the file then closed. Sets reader_status.
nodelist_reader* open_nodelist(std::unique_ptr<TInputFile> file);

// Reads the line at position the long way: a line that the buffer does not hold whole,
// a bad or empty line, a line that moves bytes_read on. Returns its length or a
// negative status, as read_line does.
int read_line_across(nodelist_reader& reader);

// One bit for each line feed among the READER_SCAN_BYTES bytes at bytes.
inline uint64_t find_line_feeds(const unsigned char* bytes) {
#if defined(__SSE2__)
  // Written out rather than as a loop, which compilers have been seen to unroll with
  // needless trips through the stack.
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i* chunk = reinterpret_cast<const __m128i*>(bytes);
  auto bits = [&](int part) {
    __m128i found = _mm_cmpeq_epi8(_mm_loadu_si128(chunk + part), line_feed);
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(found)));
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
  uint64_t found = 0;
  for (size_t i = 0; i < READER_SCAN_BYTES; ++i) {
    found |= static_cast<uint64_t>(bytes[i] == '\n') << i;
  }
  return found;
#endif
}

// Reads the next line and hands it to on_line, a function of the line's text (without
// CR LF) that returns whether to go on, then the lines after it, until on_line says stop
// or the data ends: one call reads as many lines as on_line takes. Returns the length of the
// last line handed over, or a negative status (READER_READ_FAILED, READER_END_OF_DATA or
// READER_BAD_LINE). Sets reader_status. The text stays valid until the next call.
template <class TOnLine>
int read_line(nodelist_reader& reader, TOnLine&& on_line) {
  const unsigned char* buffer = reader.buffer.get();
  for (;;) {
    // Most lines lie whole in the buffer and inside the current 16384-byte block: their
    // line feed is the next bit in line_feeds, or in the bits of the next runs of bytes.
    // The place is kept in locals here, so that what on_line writes cannot touch it.
    size_t start = reader.position;
    size_t scan_start = reader.scan_start;
    uint64_t line_feeds = reader.line_feeds;
    const size_t data_end = reader.data_end;
    const size_t block_end = reader.block_end;
    for (;;) {
      while (line_feeds == 0) {
        size_t next = scan_start + READER_SCAN_BYTES;
        // A line without a line feed in its first 256 bytes is found bad the long way,
        // wherever its next line feed is found.
        if (next + READER_SCAN_BYTES > data_end) break;
        scan_start = next;
        line_feeds = find_line_feeds(buffer + next);
      }
      if (line_feeds == 0) break;
      size_t end = scan_start + static_cast<size_t>(std::countr_zero(line_feeds));
      line_feeds &= line_feeds - 1;
      size_t length = end - start;
      // An empty line, a line feed without a carriage return, a long line and a line that
      // moves bytes_read on go the long way.
      if (length - 2 > READER_MAX_LINE_BYTES - 3 || buffer[end - 1] != '\r' || end >= block_end) {
        break;
      }
      std::string_view text(reinterpret_cast<const char*>(buffer + start), length - 1);
      if (!on_line(text)) {
        reader.line_start = start;
        reader.position = end + 1;
        reader.scan_start = scan_start;
        reader.line_feeds = line_feeds;
        reader_status = READER_OK;
        return static_cast<int>(length - 1);
      }
      start = end + 1;
    }
    reader.line_start = start;
    reader.position = start;
    int length = read_line_across(reader);
    buffer = reader.buffer.get();
    if (length < 0) return length;
    if (!on_line(std::string_view(reinterpret_cast<const char*>(buffer + reader.line_start),
                                  static_cast<size_t>(length)))) {
      return length;
    }
  }
}

// Closes the file and frees the reader; returns and sets READER_OK, or
// READER_CLOSE_FAILED when closing failed.
int close_nodelist(nodelist_reader* reader);
