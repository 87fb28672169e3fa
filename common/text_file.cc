// DOS text file reading: byte sources, opening, line splitting.
#include "text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {
constexpr size_t BLOCK_SIZE = 1 << 16;
constexpr char END_OF_FILE_MARK = 0x1A;
}  // namespace

size_t TMemorySource::read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size());
  std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return n;
}

TFileSource::~TFileSource() { std::fclose(file_); }

size_t TFileSource::read(char* buffer, size_t size) { return std::fread(buffer, 1, size, file_); }

std::unique_ptr<TFileSource> open_for_reading(const std::string& name) {
  if (name.find('\0') != std::string::npos) return nullptr;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return std::make_unique<TFileSource>(file);
}

TTextLineReader::TTextLineReader(TByteSource& source) : source_(source), block_(BLOCK_SIZE) {}

// Reads the next block and drops its carriage returns; a 0x1A byte ends the data.
bool TTextLineReader::fill() {
  if (at_end_) return false;
  size_t n = source_.read(block_.data(), block_.size());
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  char* data = block_.data();
  char* mark = static_cast<char*>(std::memchr(data, END_OF_FILE_MARK, n));
  if (mark) {
    n = static_cast<size_t>(mark - data);
    at_end_ = true;
  }
  char* out = static_cast<char*>(std::memchr(data, '\r', n));
  if (out) {
    for (const char* in = out; in < data + n; ++in) {
      if (*in != '\r') *out++ = *in;
    }
    n = static_cast<size_t>(out - data);
  }
  start_ = 0;
  end_ = n;
  return true;
}

bool TTextLineReader::next_line(std::string_view& line) {
  pending_.clear();
  bool have_pending = false;
  while (true) {
    if (start_ < end_) {
      const char* from = block_.data() + start_;
      size_t left = end_ - start_;
      const char* feed = static_cast<const char*>(std::memchr(from, '\n', left));
      if (feed) {
        size_t len = static_cast<size_t>(feed - from);
        start_ += len + 1;
        if (have_pending) {
          pending_.append(from, len);
          line = pending_;
        } else {
          line = std::string_view(from, len);
        }
        return true;
      }
      pending_.append(from, left);
      have_pending = true;
      start_ = end_;
    }
    if (!fill()) {
      if (have_pending && !pending_.empty()) {
        line = pending_;
        return true;
      }
      return false;
    }
  }
}

namespace {

// The first blank or tab in [p, end), or end. Looks at eight bytes at a time: a route
// file is mostly tokens, and this is the loop every byte of them goes through.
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
