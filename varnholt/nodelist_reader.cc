// SPDX-License-Identifier: MIT
// The nodelist reader: large reads, lines handed out in place, bytes_read by blocks of
// 16384 bytes.
#include "nodelist_reader.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

int reader_status = READER_OK;

namespace {

constexpr unsigned char END_OF_FILE_MARK = 0x1A;

// Reads up to count bytes: fewer only when the file ended or a read failed, which sets
// failed.
size_t read_fully(TInputFile& file, unsigned char* to, size_t count, bool& failed) {
  size_t done = file.read(reinterpret_cast<char*>(to), count);
  failed = file.failed();
  return done;
}

// Where the 16384-byte block of bytes_read ends in the buffer.
void place_block_end(nodelist_reader& r) {
  r.block_end = r.regular ? static_cast<size_t>(r.bytes_read - r.buffer_start) : SIZE_MAX;
}

// Moves the line being read to the buffer's start and fills the buffer behind it from
// the file. A regular file that delivers fewer bytes than its size, and a read that
// fails, end the file cut short: the reading of lines finds out what that means.
void read_more(nodelist_reader& r) {
  size_t keep = r.data_end - r.line_start;
  if (r.line_start != 0) {
    if (keep != 0) std::memmove(r.buffer.get(), r.buffer.get() + r.line_start, keep);
    r.buffer_start += static_cast<int64_t>(r.line_start);
    r.position -= r.line_start;
    r.line_start = 0;
  }
  size_t wanted = READER_BUFFER_SIZE - keep;
  if (r.regular) {
    wanted = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(wanted), r.file_size - r.file_read));
  }
  bool failed;
  size_t got = read_fully(*r.file, r.buffer.get() + keep, wanted, failed);
  r.file_read += static_cast<int64_t>(got);
  r.data_end = keep + got;
  if (r.regular) {
    r.at_end = r.file_read == r.file_size || got < wanted;
    r.cut_short = got < wanted;
  } else {
    r.at_end = failed || got < wanted;
    r.cut_short = failed;
    r.bytes_read = r.file_read;
  }
  if (r.at_end && !r.cut_short && r.data_end != 0 && r.buffer[r.data_end - 1] == END_OF_FILE_MARK) {
    --r.data_end;
  }
  place_block_end(r);
}

// Moves bytes_read on by the 16384-byte blocks that would have been read before the
// byte at offset decided of the file is examined (or, at the end of the data, before
// the end is noticed): a block is read when the line being read reaches the end of the
// block before it. Returns false when the file cannot deliver such a block whole.
bool follow_blocks(nodelist_reader& r, int64_t decided) {
  if (!r.regular) return true;
  while (r.bytes_read <= decided && r.bytes_read < r.file_size) {
    int64_t carried = r.bytes_read - (r.buffer_start + static_cast<int64_t>(r.line_start));
    int64_t block_end = r.bytes_read + std::min(static_cast<int64_t>(READER_BLOCK_SIZE) - carried,
                                                r.file_size - r.bytes_read);
    while (r.file_read < block_end && !r.at_end) read_more(r);
    if (r.file_read < block_end) return false;
    r.bytes_read = block_end;
  }
  place_block_end(r);
  return true;
}

// Looks for the line feeds of the bytes from position on afresh, after the buffer has
// changed or a line was read the long way.
void rescan(nodelist_reader& r) {
  r.scan_start = r.position;
  r.line_feeds = find_line_feeds(r.buffer.get() + r.position);
  size_t valid = r.data_end - r.position;
  if (valid < READER_SCAN_BYTES) r.line_feeds &= (uint64_t{1} << valid) - 1;
}

}  // namespace

nodelist_reader* open_nodelist(std::unique_ptr<TInputFile> file) {
  if (!file) {
    reader_status = READER_OPEN_FAILED;
    return nullptr;
  }
  nodelist_reader* r = new (std::nothrow) nodelist_reader;
  unsigned char* buffer =
      new (std::nothrow) unsigned char[READER_BUFFER_SIZE + READER_SCAN_BYTES]();
  if (r == nullptr || buffer == nullptr) {
    delete r;
    delete[] buffer;
    reader_status = READER_NO_MEMORY;
    return nullptr;
  }
  r->buffer.reset(buffer);
  r->file = std::move(file);
  const std::optional<uint64_t> size = r->file->regular_size();
  r->regular = size.has_value();
  r->file_size = r->regular ? static_cast<int64_t>(*size) : 0;
  read_more(*r);
  // The first block is the file's first 16384 bytes, or all of a smaller file.
  bool first_block_whole;
  if (r->regular) {
    r->bytes_read = std::min(r->file_size, static_cast<int64_t>(READER_BLOCK_SIZE));
    first_block_whole = r->file_read >= r->bytes_read;
    place_block_end(*r);
  } else {
    first_block_whole = !r->cut_short;
  }
  if (!first_block_whole) {
    delete r;
    reader_status = READER_READ_FAILED;
    return nullptr;
  }
  rescan(*r);
  reader_status = READER_OK;
  return r;
}

namespace {

// read_line_across, which leaves the line feeds to be looked for afresh.
int read_line_the_long_way(nodelist_reader& r) {
  r.position = r.line_start;
  for (;;) {
    // The line feed must come within the line's first 256 bytes.
    size_t limit = std::min(r.data_end, r.line_start + READER_MAX_LINE_BYTES);
    const void* found = std::memchr(r.buffer.get() + r.position, '\n', limit - r.position);
    // The byte whose examination decides the line: its line feed, the 256th byte without
    // one, or the end of the data.
    size_t decided;
    if (found != nullptr) {
      decided = static_cast<size_t>(static_cast<const unsigned char*>(found) - r.buffer.get());
    } else if (limit - r.line_start == READER_MAX_LINE_BYTES) {
      decided = limit - 1;
    } else if (!r.at_end) {
      r.position = limit;
      read_more(r);
      continue;
    } else {
      decided = r.data_end;
    }
    bool data_ended = found == nullptr && decided == r.data_end;
    size_t line_start = r.line_start;
    int64_t decided_in_file = r.buffer_start + static_cast<int64_t>(decided);
    if (!follow_blocks(r, decided_in_file)) return READER_READ_FAILED;
    // Reading the blocks may have moved the line to the buffer's start.
    decided -= line_start - r.line_start;
    if (data_ended) {
      r.position = decided;
      if (r.cut_short) return READER_READ_FAILED;
      return decided == r.line_start ? READER_END_OF_DATA : READER_BAD_LINE;
    }
    if (found == nullptr) return READER_BAD_LINE;  // no line feed in 256 bytes
    r.position = decided + 1;
    if (decided > r.line_start && r.buffer[decided - 1] == '\r') {
      return static_cast<int>(decided - 1 - r.line_start);
    }
    return READER_BAD_LINE;
  }
}

}  // namespace

int read_line_across(nodelist_reader& r) {
  int result = read_line_the_long_way(r);
  rescan(r);
  reader_status = result < 0 ? result : READER_OK;
  return result;
}

int close_nodelist(nodelist_reader* reader) {
  if (reader == nullptr) return reader_status = READER_OK;
  bool closed = reader->file->close();
  delete reader;
  reader_status = closed ? READER_OK : READER_CLOSE_FAILED;
  return reader_status;
}
