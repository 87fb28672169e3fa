// The nodelist reader: blocks of 16384 bytes, lines handed out in place.
#include "nodelist_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

int reader_status = READER_OK;

namespace {

constexpr unsigned char END_OF_FILE_MARK = 0x1A;

// Reads up to count bytes, retrying interrupted and partial reads; returns the number of
// bytes that arrived before the end of the file, or -1 on a read error.
int64_t read_fully(int handle, unsigned char* to, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(handle, to + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

// Moves the unfinished line (and a held byte) to the buffer's start and reads the next
// block behind it. Returns READER_OK or READER_READ_FAILED.
int fill_block(nodelist_reader& r) {
  size_t count = r.position - r.line_start;
  size_t keep = count + (r.held ? 1 : 0);
  if (r.line_start != 0 && keep != 0) {
    std::memmove(r.buffer, r.buffer + r.line_start, keep);
  }
  r.line_start = 0;
  r.position = count;
  if (r.regular) {
    size_t wanted = static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(READER_BLOCK_SIZE - count), r.file_size - r.bytes_read));
    int64_t got = read_fully(r.handle, r.buffer + count, wanted);
    if (got != static_cast<int64_t>(wanted)) return READER_READ_FAILED;
    r.bytes_read += got;
    r.data_end = count + wanted;
    if (r.bytes_read == r.file_size && wanted > 0 && r.buffer[r.data_end - 1] == END_OF_FILE_MARK) {
      --r.data_end;
    }
    return READER_OK;
  }
  // Not a regular file: read until the buffer is full or the file ends. While the end is
  // not known, the buffer's last byte is held back, since a final 0x1A is not data.
  int64_t got = read_fully(r.handle, r.buffer + keep, READER_BLOCK_SIZE - keep);
  if (got < 0) return READER_READ_FAILED;
  r.bytes_read += got;
  size_t filled = keep + static_cast<size_t>(got);
  r.held = false;
  r.data_end = filled;
  if (filled < READER_BLOCK_SIZE) {
    r.at_end = true;
    if (r.data_end > r.position && r.buffer[r.data_end - 1] == END_OF_FILE_MARK) --r.data_end;
  } else {
    r.held = true;
    --r.data_end;
  }
  return READER_OK;
}

// True when every byte of the file has been handed to the scan.
bool all_read(const nodelist_reader& r) {
  return r.regular ? r.bytes_read == r.file_size : r.at_end && !r.held;
}

}  // namespace

nodelist_reader* open_nodelist(const std::string& path) {
  nodelist_reader* r = new (std::nothrow) nodelist_reader;
  if (r == nullptr) {
    reader_status = READER_NO_MEMORY;
    return nullptr;
  }
  // A path holding a NUL byte names no file.
  if (path.find('\0') != std::string::npos) {
    delete r;
    reader_status = READER_OPEN_FAILED;
    return nullptr;
  }
  do {
    r->handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (r->handle < 0 && errno == EINTR);
  struct stat status;
  if (r->handle < 0 || ::fstat(r->handle, &status) != 0 || S_ISDIR(status.st_mode)) {
    if (r->handle >= 0) ::close(r->handle);
    delete r;
    reader_status = READER_OPEN_FAILED;
    return nullptr;
  }
  r->regular = S_ISREG(status.st_mode);
  r->file_size = r->regular ? static_cast<int64_t>(status.st_size) : 0;
  if (fill_block(*r) != READER_OK) {
    ::close(r->handle);
    delete r;
    reader_status = READER_READ_FAILED;
    return nullptr;
  }
  reader_status = READER_OK;
  return r;
}

int read_line(nodelist_reader& r) {
  r.line_start = r.position;
  for (;;) {
    if (r.position == r.data_end) {
      size_t count = r.position - r.line_start;
      if (all_read(r)) {
        reader_status = count == 0 ? READER_END_OF_DATA : READER_BAD_LINE;
        return reader_status;
      }
      if (fill_block(r) != READER_OK) {
        reader_status = READER_READ_FAILED;
        return reader_status;
      }
      continue;
    }
    // The line feed must come within the line's first 256 bytes.
    size_t limit = std::min(r.data_end, r.line_start + READER_MAX_LINE_BYTES);
    const void* found = std::memchr(r.buffer + r.position, '\n', limit - r.position);
    if (found != nullptr) {
      size_t at = static_cast<size_t>(static_cast<const unsigned char*>(found) - r.buffer);
      r.position = at + 1;
      if (at > r.line_start && r.buffer[at - 1] == '\r') {
        reader_status = READER_OK;
        return static_cast<int>(at - 1 - r.line_start);
      }
      reader_status = READER_BAD_LINE;
      return reader_status;
    }
    r.position = limit;
    if (limit - r.line_start >= READER_MAX_LINE_BYTES) {
      reader_status = READER_BAD_LINE;
      return reader_status;
    }
  }
}

int close_nodelist(nodelist_reader* reader) {
  if (reader == nullptr) return reader_status = READER_OK;
  int closed = ::close(reader->handle);
  delete reader;
  reader_status = closed == 0 ? READER_OK : READER_CLOSE_FAILED;
  return reader_status;
}
