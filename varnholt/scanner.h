// SPDX-License-Identifier: MIT
// The nodelist scanner: follows the Zone, Region, Host and Hub lines, asks the masks at
// each Zone, Region and Host line whether the net is selected, and hands every node
// listed under a hub of a selected net to the map writer, routed through that hub.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "map_writer.h"
#include "masks.h"

// Up to 5 decimal digits as the nodelist writes them.
struct TDigits {
  char digits[5] = {};
  uint8_t length = 0;
  std::string_view view() const { return {digits, length}; }
};

struct scan_context {
  int32_t line_number = 0;    // lines delivered so far, comments included
  int32_t zone_number = 0;    // 0 = no Zone line yet
  TDigits zone_text;          // the zone's digits as written
  int32_t region_number = 0;  // 0 = no Region line since the last Zone line
  int32_t host_number = 0;    // 0 = no Host line since the last Zone or Region line
  int32_t net_number = 0;     // the zone's, the region's or the net's number
  TDigits net_text;           // the current net's digits as written
  int32_t link_node = 0;      // node number of the current hub; 0 = none
  bool net_selected = false;  // the masks' verdict for zone_text:net_text
  bool hub_active = false;    // node lines are written while set
  bool host_entries = false;  // option -0: route each selected net through its host
  const mask_list* masks = nullptr;
  map_writer* writer = nullptr;
  std::ostream* err = nullptr;  // console error stream for the scan's fatal errors
};

// process_line for a node line under a hub of a selected net: writes the node (field is
// the text after the keyword's comma).
void write_node_line(scan_context& context, std::string_view field);

// process_line for the lines that it does not handle itself, after counting them.
void process_keyword_line(scan_context& context, std::string_view line);

// The first 8 bytes of text as one number, the first byte in the lowest bits.
inline uint64_t text_word(const char* text) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, text, 8);
  } else {
    for (int i = 0; i < 8; ++i) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
  }
  return word;
}

// The keyword as text_word would read it from a line's start.
template <size_t N>
constexpr uint64_t keyword_word(const char (&keyword)[N]) {
  uint64_t word = 0;
  for (size_t i = 0; i + 1 < N; ++i) {
    word |= static_cast<uint64_t>(static_cast<unsigned char>(keyword[i])) << (8 * i);
  }
  return word;
}

// Handles one nodelist line (its text without CR LF). A line that breaks the nodelist's
// grammar or order is a fatal error.
inline void process_line(scan_context& context, std::string_view line) {
  // Wraps like the 32-bit counter it is instead of overflowing.
  context.line_number = static_cast<int32_t>(static_cast<uint32_t>(context.line_number) + 1u);
  // Node lines are most of a nodelist, and most are not written: they and the comments
  // are told apart from the rest by the line's first 8 bytes, with few branches.
  if (line.size() >= 8) [[likely]] {
    uint64_t head = text_word(line.data());
    uint64_t first = head & 0xFF, four = head & 0xFFFFFFFF, five = head & 0xFFFFFFFFFF;
    // Where the number field starts: after ",", "Pvt," or "Hold,"/"Down,"; 0 for none.
    size_t comma = first == keyword_word(",");
    size_t pvt = four == keyword_word("Pvt,");
    size_t hold_or_down = size_t{five == keyword_word("Hold,")} + (five == keyword_word("Down,"));
    size_t field = comma * 1 + pvt * 4 + hold_or_down * 5;
    if (field != 0) {
      if (context.hub_active) write_node_line(context, line.substr(field));
      return;
    }
    if (first == keyword_word(";")) return;
  }
  process_keyword_line(context, line);
}
