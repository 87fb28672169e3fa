// The nodelist scanner.
#include "scanner.h"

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

// The number field at the start of field: 1 to 5 digits followed by a comma. Returns the
// digits as written (in place in the line) and sets value.
std::string_view read_number_field(const scan_context& c, std::string_view field, int32_t& value) {
  size_t taken = 0;
  value = 0;
  while (taken < field.size() && taken < MAX_NUMBER_DIGITS && field[taken] >= '0' &&
         field[taken] <= '9') {
    value = value * 10 + (field[taken] - '0');
    ++taken;
  }
  if (taken == 0 || taken >= field.size() || field[taken] != ',') format_error(c);
  return field.substr(0, taken);
}

// The number field's value, its digits kept in text.
int32_t read_number_field(const scan_context& c, std::string_view field, TDigits& text) {
  int32_t value;
  std::string_view digits = read_number_field(c, field, value);
  for (size_t i = 0; i < digits.size(); ++i) text.digits[i] = digits[i];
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
    if (c.host_entries) {
      write_map_entry(*c.writer, c.zone_text.view(), c.net_text.view(), 0, "All");
    }
  }
}

void on_hub(scan_context& c, std::string_view field) {
  if (c.host_number == 0) order_error(c, "Hub", "Host");
  end_map_line(*c.writer);
  read_number_field(c, field, c.link_node);
  c.hub_active = c.net_selected;
}

// An ordinary, Pvt, Hold or Down node: written only under a hub of a selected net, and
// only then is its number field examined.
void on_node(scan_context& c, std::string_view field) {
  if (!c.hub_active) return;
  int32_t value;
  std::string_view node_text = read_number_field(c, field, value);
  write_map_entry(*c.writer, c.zone_text.view(), c.net_text.view(), c.link_node, node_text);
}

}  // namespace

void process_line(scan_context& c, std::string_view line) {
  // Wraps like the 32-bit counter it is instead of overflowing.
  c.line_number = static_cast<int32_t>(static_cast<uint32_t>(c.line_number) + 1u);
  if (line.empty()) format_error(c);
  // Ordinary nodes are most of a nodelist: test for them first.
  if (line[0] == ',') [[likely]] {
    return on_node(c, line.substr(1));
  }
  // Keywords are compared exactly, letter case and trailing comma included.
  switch (line[0]) {
    case ';':
      return;
    case 'Z':
      if (line.starts_with("Zone,")) return on_zone(c, line.substr(5));
      break;
    case 'R':
      if (line.starts_with("Region,")) return on_region(c, line.substr(7));
      break;
    case 'H':
      if (line.starts_with("Host,")) return on_host(c, line.substr(5));
      if (line.starts_with("Hub,")) return on_hub(c, line.substr(4));
      if (line.starts_with("Hold,")) return on_node(c, line.substr(5));
      break;
    case 'P':
      if (line.starts_with("Pvt,")) return on_node(c, line.substr(4));
      break;
    case 'D':
      if (line.starts_with("Down,")) return on_node(c, line.substr(5));
      break;
    default:
      break;
  }
  format_error(c);
}
