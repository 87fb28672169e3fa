// SPDX-License-Identifier: MIT
// DOS text file reading: line splitting and tokens.
#include "text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {
// A file starts with a small block; one that fills a few of them goes on in large
// blocks: large enough that a read call costs little next to the work on its bytes,
// small enough to stay in the processor's cache while its lines are worked on.
constexpr size_t BLOCK_SIZE = 1 << 16;
constexpr size_t LARGE_BLOCK_SIZE = 1 << 18;
constexpr unsigned READS_BEFORE_LARGE_BLOCKS = 4;
constexpr char END_OF_FILE_MARK = 0x1A;

// Drops the carriage returns from the size bytes at data, moving the rest up; returns
// the size left. A file with CR LF line ends costs one search and one move per line.
size_t drop_carriage_returns(char* data, size_t size) {
  char* const end = data + size;
  char* out = static_cast<char*>(std::memchr(data, '\r', size));
  if (!out) return size;
  const char* in = out + 1;
  while (in < end) {
    const char* next = static_cast<const char*>(std::memchr(in, '\r', end - in));
    const char* stop = next ? next : end;
    std::memmove(out, in, stop - in);
    out += stop - in;
    if (!next) break;
    in = next + 1;
  }
  return static_cast<size_t>(out - data);
}

bool is_control_byte(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f';
}

// The first control byte in [p, end), or null. Looks at eight bytes at a time: every
// byte of a file that is checked passes here.
const char* find_control_byte(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // A byte below 0x20 sets its high bit here, a byte of 0x80 or more never does;
      // flags above a set one may be false, so such a word is looked at byte by byte.
      if (((word - ONES * 0x20) & ~word & HIGHS) != 0) {
        for (int i = 0; i < 8; ++i) {
          if (is_control_byte(static_cast<unsigned char>(p[i]))) return p + i;
        }
      }
      p += 8;
    }
  }
  for (; p < end; ++p) {
    if (is_control_byte(static_cast<unsigned char>(*p))) return p;
  }
  return nullptr;
}

}  // namespace

TTextLineReader::TTextLineReader(TByteSource& source, TControlBytes control)
    : source_(source), block_(new char[BLOCK_SIZE + 1]), room_(BLOCK_SIZE), control_(control) {}

void TTextLineReader::grow(size_t room) {
  std::unique_ptr<char[]> grown(new char[room + 1]);
  std::memcpy(grown.get(), block_.get(), end_);
  block_ = std::move(grown);
  room_ = room;
}

bool TTextLineReader::refill() {
  if (at_end_) return false;
  // Only the start of a line is ever moved, and each line at most once: after the move
  // the line begins the block, and more reads only append to it.
  if (start_ > 0) {
    std::memmove(block_.get(), block_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // A line longer than the block: the block grows to hold it.
  if (end_ == room_) grow(room_ * 2);
  if (++reads_ == READS_BEFORE_LARGE_BLOCKS && room_ < LARGE_BLOCK_SIZE) {
    grow(LARGE_BLOCK_SIZE);
  }
  char* data = block_.get() + end_;
  size_t n = source_.read(data, room_ - end_);
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  if (const void* mark = std::memchr(data, END_OF_FILE_MARK, n)) {
    n = static_cast<size_t>(static_cast<const char*>(mark) - data);
    at_end_ = true;
    ended_by_mark_ = true;
  }
  n = drop_carriage_returns(data, n);
  if (control_ == TControlBytes::STOP) {
    if (const char* bad = find_control_byte(data, data + n)) {
      control_byte_ = static_cast<unsigned char>(*bad);
      n = static_cast<size_t>(bad - data);
      at_end_ = true;
    }
  }
  end_ += n;
  return true;
}

bool TTextLineReader::next_line(std::string_view& line) {
  while (true) {
    const char* from = block_.get() + start_;
    const size_t left = end_ - start_;
    if (left > scanned_) {
      const void* feed = std::memchr(from + scanned_, '\n', left - scanned_);
      if (feed) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - from);
        line = std::string_view(from, length);
        start_ += length + 1;
        scanned_ = 0;
        return true;
      }
      scanned_ = left;
    }
    if (!refill()) {
      // The line that a control byte stopped is no line of the text.
      if (start_ == end_ || control_byte_) return false;
      // The last line has no line feed: it gets one after it, like every other line.
      block_[end_] = '\n';
      line = std::string_view(block_.get() + start_, end_ - start_);
      start_ = end_;
      scanned_ = 0;
      return true;
    }
  }
}

namespace {

// The first blank or tab in [p, end), or end. Looks at eight bytes at a time: the
// configuration reader splits every line with it.
const char* find_blank(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    auto zero_bytes = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // The lowest flagged byte is exact; flags above it may be false and are not used.
      uint64_t found = zero_bytes(word ^ (ONES * ' ')) | zero_bytes(word ^ (ONES * '\t'));
      if (found) return p + std::countr_zero(found) / 8;
      p += 8;
    }
  }
  while (p < end && *p != ' ' && *p != '\t') ++p;
  return p;
}

}  // namespace

bool next_token(std::string_view& text, std::string_view& token) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end) {
    text = {};
    return false;
  }
  const char* start = p;
  p = find_blank(p, end);
  token = std::string_view(start, static_cast<size_t>(p - start));
  text = std::string_view(p, static_cast<size_t>(end - p));
  return true;
}
