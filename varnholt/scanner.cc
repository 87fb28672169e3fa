// SPDX-License-Identifier: MIT
// The nodelist scanner.
#include "scanner.h"

#include <bit>
#include <cstring>

#include "fatal_error.h"

namespace {

[[noreturn]] void format_error(const scan_context& c) {
  fatal_error(*c.err, format_text("Bad Nodelist: format error (line %ld)",
                                  static_cast<long>(c.line_number)));
}

[[noreturn]] void order_error(const scan_context& c, const char* found, const char* prior) {
  fatal_error(*c.err, format_text("Bad Nodelist: found %s without prior %s (line %ld)", found,
                                  prior, static_cast<long>(c.line_number)));
}

constexpr size_t MAX_NUMBER_DIGITS = 5;

// How many of the 8 bytes at text are decimal digits before the first that is not, all
// 8 at once: a digit is a byte 0x30 to 0x39, so its high half is 3 and adding 6 keeps it
// 3. (A carry out of a byte that is not a digit spoils only the bytes after it.)
size_t leading_digits(const char* text) {
  uint64_t bytes = text_word(text);
  constexpr uint64_t HIGH_HALVES = 0xF0F0F0F0F0F0F0F0u;
  constexpr uint64_t THREES = 0x3030303030303030u;
  constexpr uint64_t SIXES = 0x0606060606060606u;
  uint64_t not_digits =
      ((bytes & HIGH_HALVES) ^ THREES) | (((bytes + SIXES) & HIGH_HALVES) ^ THREES);
  return not_digits == 0 ? 8 : static_cast<size_t>(std::countr_zero(not_digits)) / 8;
}

// The digits of the number field at the start of field: 1 to 5 digits followed by a
// comma, else a format error.
std::string_view number_digits(const scan_context& c, std::string_view field) {
  size_t taken = 0;
  if (field.size() >= 8) {
    taken = leading_digits(field.data());
  } else {
    while (taken < field.size() && field[taken] >= '0' && field[taken] <= '9') ++taken;
  }
  if (taken == 0 || taken > MAX_NUMBER_DIGITS || taken >= field.size() || field[taken] != ',') {
    format_error(c);
  }
  return field.substr(0, taken);
}

// The number field at the start of field. Returns the digits as written (in place in the
// line) and sets value.
std::string_view read_number_field(const scan_context& c, std::string_view field, int32_t& value) {
  std::string_view digits = number_digits(c, field);
  value = 0;
  for (char digit : digits) value = value * 10 + (digit - '0');
  return digits;
}

// The number field's value, its digits kept in text.
int32_t read_number_field(const scan_context& c, std::string_view field, TDigits& text) {
  int32_t value;
  std::string_view digits = read_number_field(c, field, value);
  // (read_number_field takes at most 5 digits; the bound says so to the compiler too.)
  for (size_t i = 0; i < digits.size() && i < sizeof text.digits; ++i) text.digits[i] = digits[i];
  text.length = static_cast<uint8_t>(digits.size());
  return value;
}

// A Zone, Region or Host line has set the net: no hub is current, and the masks decide.
void enter_net(scan_context& c) {
  c.link_node = 0;
  c.hub_active = false;
  c.net_selected = select_net(*c.masks, c.zone_text.view(), c.net_text.view());
}

void on_zone(scan_context& c, std::string_view field) {
  end_map_line(*c.writer);
  c.zone_number = read_number_field(c, field, c.zone_text);
  c.net_number = c.zone_number;
  c.net_text = c.zone_text;
  c.region_number = 0;
  c.host_number = 0;
  enter_net(c);
}

void on_region(scan_context& c, std::string_view field) {
  if (c.zone_number == 0) order_error(c, "Region", "Zone");
  end_map_line(*c.writer);
  c.region_number = c.net_number = read_number_field(c, field, c.net_text);
  c.host_number = 0;
  enter_net(c);
}

void on_host(scan_context& c, std::string_view field) {
  if (c.region_number == 0) order_error(c, "Host", "Region");
  end_map_line(*c.writer);
  c.host_number = c.net_number = read_number_field(c, field, c.net_text);
  enter_net(c);
  if (c.net_selected) {
    set_net_comment(*c.writer, c.zone_number, c.net_number);
    // Every entry of the net starts with its "<zone>:<net>/", built here once.
    set_entry_net(*c.writer, c.zone_text.view(), c.net_text.view());
    if (c.host_entries) {
      set_entry_link(*c.writer, 0);
      write_map_entry(*c.writer, "All");
    }
  }
}

void on_hub(scan_context& c, std::string_view field) {
  if (c.host_number == 0) order_error(c, "Hub", "Host");
  end_map_line(*c.writer);
  read_number_field(c, field, c.link_node);
  c.hub_active = c.net_selected;
  // A hub follows its Host line, so the writer holds this net; the link field of the
  // hub's lines is built here once.
  if (c.hub_active) set_entry_link(*c.writer, c.link_node);
}

// A keyword at the line's start, compared exactly (letter case and comma included).
template <size_t N>
bool begins_with(std::string_view line, const char (&keyword)[N]) {
  if (line.size() < N - 1) return false;
  for (size_t i = 0; i < N - 1; ++i) {
    if (line[i] != keyword[i]) return false;
  }
  return true;
}

// A Pvt, Hold or Down node: written only under a hub of a selected net, and only then
// is its number field examined.
void on_node(scan_context& c, std::string_view field) {
  if (c.hub_active) write_node_line(c, field);
}

}  // namespace

void write_node_line(scan_context& c, std::string_view field) {
  // Only the digits are written: their value is not needed. Most lines hold 8 bytes and
  // more after the keyword, and the digits are copied with the bytes after them.
  if (field.size() >= 8) [[likely]] {
    size_t taken = leading_digits(field.data());
    if (taken == 0 || taken > MAX_NUMBER_DIGITS || field[taken] != ',') format_error(c);
    return write_map_entry_in_line(*c.writer, field.substr(0, taken));
  }
  write_map_entry(*c.writer, number_digits(c, field));
}

void process_keyword_line(scan_context& c, std::string_view line) {
  if (line.empty()) format_error(c);
  switch (line[0]) {
    case ';':
      return;
    case ',':
      return on_node(c, line.substr(1));
    case 'Z':
      if (begins_with(line, "Zone,")) return on_zone(c, line.substr(5));
      break;
    case 'R':
      if (begins_with(line, "Region,")) return on_region(c, line.substr(7));
      break;
    case 'H':
      if (begins_with(line, "Host,")) return on_host(c, line.substr(5));
      if (begins_with(line, "Hub,")) return on_hub(c, line.substr(4));
      if (begins_with(line, "Hold,")) return on_node(c, line.substr(5));
      break;
    case 'P':
      if (begins_with(line, "Pvt,")) return on_node(c, line.substr(4));
      break;
    case 'D':
      if (begins_with(line, "Down,")) return on_node(c, line.substr(5));
      break;
    default:
      break;
  }
  format_error(c);
}
