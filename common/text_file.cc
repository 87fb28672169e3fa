// DOS text file reading: byte sources, opening, line splitting.
#include "text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t BLOCK_SIZE = 1 << 16;
constexpr char END_OF_FILE_MARK = 0x1A;
}  // namespace

size_t MemorySource::read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size());
  std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return n;
}

FileSource::~FileSource() { std::fclose(file_); }

size_t FileSource::read(char* buffer, size_t size) { return std::fread(buffer, 1, size, file_); }

std::unique_ptr<FileSource> open_for_reading(const std::string& name) {
  if (name.find('\0') != std::string::npos) return nullptr;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return std::make_unique<FileSource>(file);
}

TextLineReader::TextLineReader(ByteSource& source) : source_(source), block_(BLOCK_SIZE) {}

// Reads the next block and drops its carriage returns; a 0x1A byte ends the data.
bool TextLineReader::fill() {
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

bool TextLineReader::next_line(std::string_view& line) {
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

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool next_token(std::string_view& text, std::string_view& token) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i == text.size()) {
    text = {};
    return false;
  }
  size_t j = i;
  while (j < text.size() && !is_blank(text[j])) ++j;
  token = text.substr(i, j - i);
  text.remove_prefix(j);
  return true;
}
