// SPDX-License-Identifier: MIT
// The route statements of each tosser and the JSON document.
#include "formats.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The most characters of a mask: four numbers and three separators.
constexpr size_t MASK_ROOM = 4 * NUMBER_TEXT_ROOM + 3;
// The room of a mask without its point as it is made and copied: a multiple of 16.
constexpr size_t MASK_COPY_ROOM = (TNetText::ROOM + DECIMAL_ROOM + 15) / 16 * 16;

// A tosser's mask, zone:net/node, "*" for All, written at at; returns its end.
char* mask_text(char* at, const TPattern& p) {
  auto part = [&at](int32_t n) {
    if (n == ALL_NUMBER) {
      *at++ = '*';
    } else {
      at = format_number_text(at, n);
    }
  };
  part(p.zone);
  *at++ = ':';
  part(p.net);
  *at++ = '/';
  part(p.node);
  return at;
}

// The mask, then ".point" when with_point is set (".*" for a node's points).
void append_mask(TExportOutput& out, const TPattern& p, bool with_point, int32_t point) {
  char text[MASK_ROOM];
  out += std::string_view(text, static_cast<size_t>(mask_text(text, p) - text));
  if (with_point) {
    out += '.';
    append_part(out, point, "*");
  }
}

// zone:net/node.point with the point always written: crashmail's form.
template <class Out>
void append_full(Out& out, const TAddress& a) {
  append_part(out, a.zone, "*");
  out += ':';
  append_part(out, a.net, "*");
  out += '/';
  append_part(out, a.node, "*");
  out += '.';
  append_part(out, a.point, "*");
}

// A string of JSON: quotes and backslashes escaped, control bytes as \u00XX.
void append_json_string(TExportOutput& out, std::string_view text) {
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

// hpt: "route <flavour> <target> <mask>...", the first statement whose mask matches an
// address decides. A node's entry covers its points: masks for both. "Send direct" is the
// target noroute, and for the points of a node the target boss.
void write_hpt(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out) {
  TExportOutput& t = out;
  t += "# netmail routes, written by rou export: do not edit, the next export replaces them\n";
  // The start of a statement to each link, written once (without the blank before the
  // first mask).
  std::vector<std::string> hops;
  for (const TAddress& address : table.links()) {
    TPattern link = pattern_of(address);
    link.domain = NO_DOMAIN;
    std::string hop = "route ";
    hop += settings.flavour;
    hop += ' ';
    append_pattern(hop, link);
    hops.push_back(std::move(hop));
  }
  // Entries that follow each other in deciding order and go to one link share one
  // statement, their masks in that order, up to ENTRIES_PER_STATEMENT of them: the first
  // mask that matches is still the first entry that covers.
  constexpr int ENTRIES_PER_STATEMENT = 5;
  TNetText nets("*");
  uint32_t open_hop = DIRECT_HOP;  // the link of the statement not yet ended, if any
  int entries = 0;
  auto end_statement = [&]() {
    if (open_hop == DIRECT_HOP) return;
    t += '\n';
    out.pass();
    open_hop = DIRECT_HOP;
  };
  table.for_each_rule([&](const TRule& rule) {
    const TPattern& p = rule.pattern;
    auto statement = [&](std::string_view target) {
      t += "route ";
      t += settings.flavour;
      t += ' ';
      t += target;
    };
    if (rule.hop == DIRECT_HOP) {
      end_statement();
      if (p.point != 0) {
        statement("noroute");
        t += ' ';
        append_mask(t, p, true, p.point);
      } else if (p.node == ALL_NUMBER) {
        // "z:n/*" matches the points too: they are sent to their boss first.
        statement("boss");
        t += ' ';
        append_mask(t, p, true, ALL_NUMBER);
        t += '\n';
        statement("noroute");
        t += ' ';
        append_mask(t, p, false, 0);
      } else {
        statement("noroute");
        t += ' ';
        append_mask(t, p, false, 0);
        t += '\n';
        statement("boss");
        t += ' ';
        append_mask(t, p, true, ALL_NUMBER);
      }
      t += '\n';
      out.pass();
      return;
    }
    if (open_hop != rule.hop || entries == ENTRIES_PER_STATEMENT) {
      end_statement();
      t += hops[rule.hop];
      open_hop = rule.hop;
      entries = 0;
    }
    ++entries;
    // The mask is made once, then copied whole (its room, not its length) once or twice.
    char mask[MASK_COPY_ROOM] = {};
    const auto size = static_cast<size_t>(put_part(nets.put(mask, p), p.node, "*") - mask);
    char* at = out.room(2 * MASK_COPY_ROOM + DECIMAL_ROOM + 4);
    *at++ = ' ';
    std::memcpy(at, mask, MASK_COPY_ROOM);
    at += size;
    if (p.point != 0) {
      *at++ = '.';
      at = put_part(at, p.point, "*");
    } else if (p.node != ALL_NUMBER) {
      // A node's entry: the node, then its points.
      *at++ = ' ';
      std::memcpy(at, mask, MASK_COPY_ROOM);
      at += size;
      *at++ = '.';
      *at++ = '*';
    }
    out.advance(at);
  });
  end_statement();
}

// crashmail: ROUTE "<pattern>" "<destination>" <aka>, the first ROUTE whose pattern
// matches decides. "Send direct" is a destination pattern that copies the address: *.0
// sends a point's mail to its boss.
void write_crashmail(const TRouteTable& table, const TExportSettings& settings,
                     TExportOutput& out) {
  TExportOutput& t = out;
  t += "; netmail routes, written by rou export: do not edit, the next export replaces them\n";
  std::string aka;
  append_full(aka, *settings.aka);
  table.for_each_rule([&](const TRule& rule) {
    const TPattern& p = rule.pattern;
    t += "ROUTE \"";
    append_mask(t, p, true, p.point == 0 ? ALL_NUMBER : p.point);
    t += "\" \"";
    if (rule.hop == DIRECT_HOP) {
      t += p.point == 0 ? "*:*/*.0" : "*:*/*.*";
    } else {
      append_full(t, table.links()[rule.hop]);
    }
    t += "\" ";
    t += aka;
    t += '\n';
    out.pass();
  });
}

void write_json(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out) {
  TExportOutput& t = out;
  std::string text;
  // A pattern or a next hop as a JSON string, made in text first.
  auto pattern_string = [&](const TPattern& p) {
    text.clear();
    append_pattern(text, p);
    append_json_string(t, text);
  };
  auto hop_string = [&](uint32_t hop) {
    text.clear();
    append_hop(text, table, hop);
    append_json_string(t, text);
  };
  t += "{\n  \"aka\": ";
  if (settings.aka) {
    pattern_string(pattern_of(*settings.aka));
  } else {
    t += "null";
  }
  t += ",\n  \"rules\": [";
  bool first = true;
  table.for_each_rule([&](const TRule& rule) {
    t += first ? "\n    " : ",\n    ";
    first = false;
    t += "{\"pattern\": ";
    pattern_string(rule.pattern);
    t += ", \"next_hop\": ";
    hop_string(rule.hop);
    t += ", \"line\": ";
    t += std::to_string(rule.line);
    t += '}';
    out.pass();
  });
  t += first ? "],\n  \"conflicts\": [" : "\n  ],\n  \"conflicts\": [";
  first = true;
  table.for_each_conflict([&](const TConflict& c) {
    t += first ? "\n    " : ",\n    ";
    first = false;
    t += "{\"pattern\": ";
    pattern_string(c.pattern);
    t += ", \"line\": ";
    t += std::to_string(c.line);
    t += ", \"next_hop\": ";
    hop_string(c.hop);
    t += ", \"kept_line\": ";
    t += std::to_string(c.kept_line);
    t += ", \"kept_next_hop\": ";
    hop_string(c.kept_hop);
    t += '}';
    out.pass();
  });
  t += first ? "]\n}\n" : "\n  ]\n}\n";
}

}  // namespace

std::vector<std::string> hop_texts(const TRouteTable& table) {
  std::vector<std::string> texts;
  texts.reserve(table.links().size());
  for (const TAddress& link : table.links()) {
    texts.emplace_back();
    append_pattern(texts.back(), pattern_of(link));
  }
  return texts;
}

THopTexts::THopTexts(const TRouteTable& table) : texts_(hop_texts(table)) {
  for (const std::string& text : texts_) {
    if (text.size() > SLOT) return;
  }
  slots_ = std::make_unique<char[]>((texts_.size() + 1) * SLOT);
  sizes_.reserve(texts_.size() + 1);
  for (size_t i = 0; i <= texts_.size(); ++i) {
    const std::string_view text = i < texts_.size() ? std::string_view(texts_[i]) : "direct";
    std::memcpy(slots_.get() + i * SLOT, text.data(), text.size());
    sizes_.push_back(static_cast<uint8_t>(text.size()));
  }
  std::vector<std::string>().swap(texts_);
}

TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address) {
  if (rule.hop != DIRECT_HOP) return pattern_of(table.links()[rule.hop]);
  TPattern hop = address;
  if (rule.pattern.point == 0) hop.point = 0;
  return hop;
}

void write_export(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out) {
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
  }
}
