// SPDX-License-Identifier: MIT
// Fuzz target: the route file reader (DOS text lines, tokens, chain marks and the context
// carried from token to token and line to line), with the settings of drevik or of
// tansel.
//
// Input: a settings byte (bit 0: tansel's settings, chain lines and the context back to
// the main address after each line; otherwise drevik's, no chain lines and the context
// back to each line's link; the other bits choose how the bytes are cut into reads), the
// starting context and the main address (zone, net, node, point: four bytes each, lowest
// first), then the route file's bytes.
//
// What must hold:
// - The lines the DOS text reader delivers are those of the bytes cut at the first 0x1A,
//   with every carriage return dropped, split at line feeds (a last line without a line
//   feed delivered when not empty), whatever sizes the reads come in.
// - The reader hands the same links and pairs, and leaves the same context, whether the
//   bytes come in one piece or in small reads.
// - Every pair belongs to the link before it; its via address is that link, except on a
//   chain line (tansel only), whose first pair is marked and whose first routed address is
//   the via address of every later pair. After the file, the context is the main address
//   (tansel) or the last link (drevik); a file with no route line leaves it as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../fuzz_address.h"
#include "route_file.h"
#include "text_file.h"

namespace {

// Hands the bytes out in reads of 1 to 8 bytes, sizes taken in turn from a pattern.
class TSmallReadSource : public TByteSource {
 public:
  TSmallReadSource(std::string_view data, uint8_t pattern) : data_(data), pattern_(pattern) {}
  size_t read(char* buffer, size_t size) override {
    size_t n = std::min({size, data_.size(), static_cast<size_t>(1 + (pattern_ >> turn_ % 8) % 8)});
    ++turn_;
    std::memcpy(buffer, data_.data(), n);
    data_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view data_;
  uint8_t pattern_;
  unsigned turn_ = 0;
};

struct TEvent {
  bool is_link;
  TAddress via;  // the link itself for a link event
  TAddress routed;
  bool chain_first;
};

class TRecordingSink : public TRouteSink {
 public:
  void on_link(const TAddress& link) override { events.push_back({true, link, link, false}); }
  void on_pair(const TAddress& via, const TAddress& routed, bool chain_first) override {
    events.push_back({false, via, routed, chain_first});
  }
  std::vector<TEvent> events;
};

bool same_events(const std::vector<TEvent>& a, const std::vector<TEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].is_link != b[i].is_link || a[i].chain_first != b[i].chain_first ||
        !same_record(a[i].via, b[i].via) || !same_record(a[i].routed, b[i].routed)) {
      return false;
    }
  }
  return true;
}

// The lines of a DOS text file, found the plain way.
std::vector<std::string> plain_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::string text;
  for (char c : bytes) {
    if (c != '\r') text += c;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
    lines.push_back(text.substr(start, feed - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> reader_lines(TByteSource& source) {
  TTextLineReader reader(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next_line(line)) lines.emplace_back(line);
  return lines;
}

struct TPass {
  std::vector<TEvent> events;
  TAddress context_after;
};

TPass read_pass(TByteSource& source, const TRouteSettings& settings, const TAddress& start) {
  set_addr_context(start);
  TRecordingSink sink;
  process_route_lines(source, settings, sink);
  return {sink.events, TAddress()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  reset_address_state();
  uint8_t settings_byte = in.byte();
  const bool tansel = (settings_byte & 1) != 0;
  const uint8_t pattern = settings_byte >> 1;
  const TAddress start = record_from(in);
  const TAddress main_aka = record_from(in);
  std::string_view bytes = in.rest();

  {
    const std::vector<std::string> want = plain_lines(bytes);
    TMemorySource whole(bytes);
    check(reader_lines(whole) == want);
    TSmallReadSource pieces(bytes, pattern);
    check(reader_lines(pieces) == want);
  }

  TRouteSettings settings;
  if (tansel) {
    settings.chain_lines = true;
    settings.context_after = &main_aka;
  }
  TMemorySource whole(bytes);
  const TPass pass = read_pass(whole, settings, start);
  TSmallReadSource pieces(bytes, pattern);
  const TPass again = read_pass(pieces, settings, start);
  check(same_events(pass.events, again.events));
  check(same_record(pass.context_after, again.context_after));

  const TEvent* link = nullptr;
  const TAddress* via = nullptr;
  bool first_pair = false;
  for (const TEvent& event : pass.events) {
    check(event.via.status == 0 && event.routed.status == 0);
    if (event.is_link) {
      link = &event;
      via = &event.via;
      first_pair = true;
      continue;
    }
    check(link != nullptr);
    check(same_record(event.via, *via));
    check(!event.chain_first || (tansel && first_pair));
    if (event.chain_first) via = &event.routed;
    first_pair = false;
  }
  const size_t line_count = plain_lines(bytes).size();
  check(static_cast<size_t>(std::count_if(pass.events.begin(), pass.events.end(),
                                          [](auto& e) { return e.is_link; })) <= line_count);
  if (link == nullptr) {
    check(same_record(pass.context_after, start));
  } else {
    check(same_record(pass.context_after, tansel ? main_aka : link->via));
  }
  return 0;
}
