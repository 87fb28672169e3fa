// SPDX-License-Identifier: MIT
// Fuzz target: varnholt's nodelist reader, on the same bytes in memory read as a regular
// file (by its size) and as a pipe (until it ends, holding back a byte that may be the
// final 0x1A), with the input placed at a 16384-byte block edge or anywhere else.
//
// Input: a byte that picks the block edge (bits 0 and 1: none, the first or the second;
// bit 2: the input begins on the edge itself, not near it) and a byte that moves the
// start up to 128 bytes before or after it, then the nodelist bytes. Valid comment lines
// fill the file up to that start.
//
// What must hold, for both sources alike: the lines delivered and the reader's last
// result are those of the plain rule: one 0x1A at the very end of the file is not data;
// every line ends with CR LF and has its LF within its first 256 bytes; the first line
// that breaks the rule, or bytes left without a line end, give READER_BAD_LINE; after the
// last line, READER_END_OF_DATA, again on every later call.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fuzz_input.h"
#include "memory_files.h"
#include "nodelist_reader.h"

namespace {

struct TDelivered {
  std::vector<std::string> lines;
  int end = READER_END_OF_DATA;
  bool operator==(const TDelivered&) const = default;
};

// Lines by the plain rule.
TDelivered expected(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
  TDelivered want;
  while (!bytes.empty()) {
    size_t feed = bytes.substr(0, READER_MAX_LINE_BYTES).find('\n');
    if (feed == std::string_view::npos || feed == 0 || bytes[feed - 1] != '\r') {
      want.end = READER_BAD_LINE;
      return want;
    }
    want.lines.emplace_back(bytes.substr(0, feed - 1));
    bytes.remove_prefix(feed + 1);
  }
  return want;
}

// The next line alone: its length or a negative status, its text in text.
int next_line(nodelist_reader& reader, std::string& text) {
  return read_line(reader, [&](std::string_view line) {
    text = line;
    return false;
  });
}

TDelivered read_all(std::unique_ptr<TInputFile> file) {
  TDelivered got;
  nodelist_reader* reader = open_nodelist(std::move(file));
  check(reader != nullptr && reader_status == READER_OK);
  int length;
  std::string text;
  while ((length = next_line(*reader, text)) >= 0) {
    check(reader_status == READER_OK);
    got.lines.emplace_back(text);
  }
  check(reader_status == length);
  got.end = length;
  if (length == READER_END_OF_DATA) check(next_line(*reader, text) == READER_END_OF_DATA);
  check(close_nodelist(reader) == READER_OK);
  return got;
}

// Comment lines of 3 to 100 bytes, CR LF included, exactly size bytes in all (size 0 or
// at least 3).
std::string filler(size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    size_t left = size - bytes.size();
    size_t take = left >= 103 ? 100 : (left > 100 ? left - 50 : left);
    bytes.append(take - 2, ';');
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const uint8_t edge = in.byte();
  const uint8_t shift = in.byte();
  const size_t blocks = (edge & 3) % 3;
  size_t start = 0;
  if (blocks > 0) {
    start = blocks * READER_BLOCK_SIZE;
    if ((edge & 4) == 0) start = start - 128 + shift;
  }
  const std::string bytes = filler(start) + std::string(in.rest());
  const TDelivered want = expected(bytes);

  check(read_all(std::make_unique<TMemoryInput>(bytes)) == want);
  check(read_all(std::make_unique<TMemoryInput>(bytes, std::nullopt)) == want);
  return 0;
}
