// SPDX-License-Identifier: MIT
// The route statements of each tosser, the JSON document and the lines of explain.
#include "formats.h"

#include <cstring>
#include <vector>

#include "decimal.h"
#include "tosser_formats.h"

namespace {

// rou's own form; a tosser's mask, "*" for All; CrashMail's, with the point always.
constexpr TAddressForm ROU_FORM{"All", TPointText::UNLESS_ZERO};
constexpr TAddressForm MASK_FORM{"*", TPointText::UNLESS_ZERO};
constexpr TAddressForm FULL_MASK_FORM{"*", TPointText::ALWAYS};

// The numbers of an address in a form, without the domain.
char* put_numbers(char* at, const TPattern& p, const TAddressForm& form) {
  return format_address_numbers(at, p.zone, p.net, p.node, p.point, form);
}
void put_numbers(TOutput& out, const TPattern& p, const TAddressForm& form) {
  out.advance(put_numbers(out.room(ADDRESS_NUMBERS_ROOM), p, form));
}
void put_numbers(std::string& out, const TPattern& p, const TAddressForm& form) {
  char text[ADDRESS_NUMBERS_ROOM];
  out.append(text, put_numbers(text, p, form));
}

// The numbers of addresses in a form, the "zone:net/" of each kept from the address
// before: one after another mostly share it.
class TNumbersText {
 public:
  // The room that put() asks for.
  static constexpr size_t ROOM = NET_NUMBERS_ROOM + ADDRESS_NUMBERS_ROOM;
  explicit TNumbersText(const TAddressForm& form) : form_(form) {}
  char* put(char* at, const TPattern& p) {
    if (size_ == 0 || p.zone != zone_ || p.net != net_) {
      size_ = static_cast<size_t>(format_net_numbers(net_text_, p.zone, p.net, form_) - net_text_);
      zone_ = p.zone;
      net_ = p.net;
    }
    std::memcpy(at, net_text_, sizeof net_text_);  // whole: a copy of known size is fast
    return format_node_numbers(at + size_, p.node, p.point, form_);
  }

 private:
  const TAddressForm& form_;
  int32_t zone_ = 0;
  int32_t net_ = 0;
  size_t size_ = 0;
  char net_text_[NET_NUMBERS_ROOM] = {};
};

template <class Out>
void put_pattern(Out& out, const TPattern& p) {
  put_numbers(out, p, ROU_FORM);
  if (p.domain != NO_DOMAIN) {
    out += '@';
    out += domain_text(p.domain);
  }
}

void put_number(TOutput& out, uint32_t n) {
  char* at = out.room(DECIMAL_ROOM);
  out.advance(format_decimal(at, n));
}

}  // namespace

THopTexts::THopTexts(const TRouteTable& table, bool with_domain) {
  for (const TAddress& link : table.links()) {
    texts_.emplace_back();
    TPattern p = pattern_of(link);
    if (!with_domain) p.domain = NO_DOMAIN;
    put_pattern(texts_.back(), p);
  }
  texts_.emplace_back("direct");
}

TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address) {
  if (rule.hop != DIRECT_HOP) return pattern_of(table.links()[rule.hop]);
  TPattern hop = address;
  if (rule.pattern.point == 0) hop.point = 0;
  return hop;
}

std::optional<TPattern> own_points(const TExportSettings& settings) {
  if (!settings.aka || settings.aka->point != 0) return std::nullopt;
  TPattern points = pattern_of(*settings.aka);
  points.point = ALL_NUMBER;
  return points;
}

void append_json_string(TOutput& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[u >> 4];
      out += HEX[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// hpt: "route <flavour> <target> <mask>...", the first statement whose mask matches an
// address decides; "*" matches any run of characters, an address is matched as
// zone:net/node (.point for a point). A node's entry covers its points: masks for both.
// "Send direct" is the target noroute, and for the points of a node the target boss.
void write_hpt(const TRouteTable& table, const TExportSettings& settings, TOutput& out) {
  out += "# ";
  out += HEADER_TEXT;
  const std::string head = "route " + std::string(settings.flavour) + " ";
  // The own points wait, held, until they poll: a point has no number of its own in the
  // nodelist for a mailer to call, and the statement stands before every wildcard.
  if (const std::optional<TPattern> points = own_points(settings)) {
    out += "route hold noroute ";
    put_numbers(out, *points, MASK_FORM);
    out += '\n';
  }
  const THopTexts hops(table, false);
  TNumbersText masks(MASK_FORM);
  // Entries that follow each other in deciding order and go to one link share one
  // statement, their masks in that order, up to ENTRIES_PER_STATEMENT of them: the first
  // mask that matches is still the first entry that covers.
  constexpr int ENTRIES_PER_STATEMENT = 5;
  uint32_t open_hop = DIRECT_HOP;  // the link of the statement not yet ended, if any
  int entries = 0;
  auto end_statement = [&]() {
    if (open_hop != DIRECT_HOP) out += '\n';
    open_hop = DIRECT_HOP;
  };
  auto direct = [&](std::string_view target, TPattern mask) {
    out += head;
    out += target;
    out += ' ';
    put_numbers(out, mask, MASK_FORM);
    out += '\n';
  };
  table.for_each_rule([&](const TRule& rule) {
    const TPattern& p = rule.pattern;
    if (rule.hop == DIRECT_HOP) {
      end_statement();
      TPattern points = p;
      points.point = ALL_NUMBER;
      if (p.point != 0) {
        direct("noroute", p);
      } else if (p.node == ALL_NUMBER) {
        // "z:n/*" matches the points too: they are sent to their boss first.
        direct("boss", points);
        direct("noroute", p);
      } else {
        direct("noroute", p);
        direct("boss", points);
      }
      return;
    }
    if (open_hop != rule.hop || entries == ENTRIES_PER_STATEMENT) {
      end_statement();
      out += head;
      out += hops[rule.hop];
      open_hop = rule.hop;
      entries = 0;
    }
    ++entries;
    // The mask is made once, then copied whole (its room, not its length) once or twice.
    char mask[TNumbersText::ROOM];
    const auto size = static_cast<size_t>(masks.put(mask, p) - mask);
    char* at = out.room(2 * TNumbersText::ROOM + 4);
    *at = ' ';
    std::memcpy(at + 1, mask, TNumbersText::ROOM);
    at += 1 + size;
    if (p.point == 0 && p.node != ALL_NUMBER) {
      // A node's entry: the node, then its points.
      *at = ' ';
      std::memcpy(at + 1, mask, TNumbersText::ROOM);
      at += 1 + size;
      *at++ = '.';
      *at++ = '*';
    }
    out.advance(at);
  });
  end_statement();
}

// CrashMail: ROUTE "<pattern>" "<destination>" <aka>, the first ROUTE whose pattern
// matches decides. "Send direct" is a destination that copies the address's parts: *.0
// sends a point's mail to its boss, *.* to the point itself.
void write_crashmail(const TRouteTable& table, const TExportSettings& settings, TOutput& out) {
  out += "; ";
  out += HEADER_TEXT;
  std::string aka;
  put_numbers(aka, pattern_of(*settings.aka), FULL_MASK_FORM);
  TNumbersText patterns(FULL_MASK_FORM);
  auto route = [&](TPattern pattern, std::string_view destination) {
    if (pattern.point == 0) pattern.point = ALL_NUMBER;
    out += "ROUTE \"";
    out.advance(patterns.put(out.room(TNumbersText::ROOM), pattern));
    out += "\" \"";
    out += destination;
    out += "\" ";
    out += aka;
    out += '\n';
  };
  if (const std::optional<TPattern> points = own_points(settings)) route(*points, "*:*/*.*");
  std::vector<std::string> links;
  for (const TAddress& link : table.links()) {
    links.emplace_back();
    put_numbers(links.back(), pattern_of(link), FULL_MASK_FORM);
  }
  table.for_each_rule([&](const TRule& rule) {
    if (rule.hop != DIRECT_HOP) {
      route(rule.pattern, links[rule.hop]);
    } else {
      route(rule.pattern, rule.pattern.point == 0 ? "*:*/*.0" : "*:*/*.*");
    }
  });
}

void write_json(const TRouteTable& table, const TExportSettings& settings, TOutput& out) {
  const THopTexts hops(table, true);
  std::string text;
  auto pattern_string = [&](const TPattern& p) {
    text.clear();
    put_pattern(text, p);
    append_json_string(out, text);
  };
  out += "{\n  \"aka\": ";
  if (settings.aka) {
    pattern_string(pattern_of(*settings.aka));
  } else {
    out += "null";
  }
  out += ",\n  \"rules\": [";
  const char* separator = "\n    ";
  table.for_each_rule([&](const TRule& rule) {
    out += separator;
    separator = ",\n    ";
    out += "{\"pattern\": ";
    pattern_string(rule.pattern);
    out += ", \"next_hop\": ";
    append_json_string(out, hops[rule.hop]);
    out += ", \"line\": ";
    put_number(out, rule.line);
    out += '}';
  });
  out += *separator == ',' ? "\n  ],\n  \"conflicts\": [" : "],\n  \"conflicts\": [";
  separator = "\n    ";
  for (const TConflict& c : table.conflicts()) {
    out += separator;
    separator = ",\n    ";
    out += "{\"pattern\": ";
    pattern_string(c.pattern);
    out += ", \"line\": ";
    put_number(out, c.line);
    out += ", \"next_hop\": ";
    append_json_string(out, hops[c.hop]);
    out += ", \"kept_line\": ";
    put_number(out, c.kept_line);
    out += ", \"kept_next_hop\": ";
    append_json_string(out, hops[c.kept_hop]);
    out += '}';
  }
  out += *separator == ',' ? "\n  ]\n}\n" : "]\n}\n";
}

}  // namespace

void append_pattern(std::string& out, const TPattern& p) { put_pattern(out, p); }

void write_export(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                  TConsole& console) {
  switch (settings.format) {
    case TFormat::HPT:
      write_hpt(table, settings, out);
      break;
    case TFormat::CRASHMAIL:
      write_crashmail(table, settings, out);
      break;
    case TFormat::JSON:
      write_json(table, settings, out);
      break;
    case TFormat::SBBSECHO:
    case TFormat::FIDOGATE:
    case TFormat::SQUISH:
    case TFormat::ENIGMA:
    case TFormat::MYSTIC:
      write_tosser_export(table, settings, out, console);
      break;
  }
}

void write_conflicts(const TRouteTable& table, const std::string& name, TConsole& console) {
  const THopTexts hops(table, true);
  std::string lines;
  for (const TConflict& c : table.conflicts()) {
    lines += "rou: " + name + ": conflict: ";
    put_pattern(lines, c.pattern);
    lines.append(" goes to ").append(hops[c.kept_hop]);
    lines.append(" by line ").append(std::to_string(c.kept_line));
    lines.append(" and to ").append(hops[c.hop]);
    lines.append(" by line ").append(std::to_string(c.line));
    lines.append("; line ").append(std::to_string(c.kept_line)).append(" decides\n");
    // A file may hold many: they are written a block at a time, not gathered whole.
    if (lines.size() >= 1 << 16) {
      console.error(lines);
      lines.clear();
    }
  }
  if (!lines.empty()) console.error(lines);
}

bool write_explanation(const TRouteTable& table, const TPattern& address, TOutput& out) {
  put_pattern(out, address);
  switch (table.own(address)) {
    case TOwn::ADDRESS:
      out += " -> local (the own system)\n";
      return true;
    case TOwn::POINT:
      out += " -> ";
      put_pattern(out, address);
      out += " (a point of the own system)\n";
      return true;
    case TOwn::NOT_OWN:
      break;
  }
  const std::optional<TRule> rule = table.find(address);
  if (!rule) {
    out += " -> not routed\n";
    return false;
  }
  out += " -> ";
  put_pattern(out, next_hop_of(table, *rule, address));
  out += rule->hop == DIRECT_HOP ? " (direct, line " : " (line ";
  put_number(out, rule->line);
  out += ": ";
  put_pattern(out, rule->pattern);
  out += ")\n";
  return true;
}

void write_decisions(const TRouteTable& table, TOutput& out) {
  const THopTexts hops(table, true);
  TNumbersText numbers(ROU_FORM);
  std::string domain;  // every entry's, after its numbers
  table.for_each_rule([&](const TRule& rule) {
    if (domain.empty() && rule.pattern.domain != NO_DOMAIN) {
      domain = "@" + std::string(domain_text(rule.pattern.domain));
    }
    const std::string_view hop = hops[rule.hop];
    char* at = out.room(TNumbersText::ROOM + domain.size() + hop.size() + 12 + DECIMAL_ROOM);
    at = put_text(numbers.put(at, rule.pattern), domain);
    at = put_text(put_text(put_text(at, " -> "), hop), " (line ");
    at = format_decimal(at, rule.line);
    out.advance(put_text(at, ")\n"));
  });
}
