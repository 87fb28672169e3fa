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
template <class Out>
void append_mask(Out& out, const TPattern& p, bool with_point, int32_t point) {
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

// The pieces of an export of the rules: pieces of a few thousand rules each, made on the
// table's threads.
constexpr size_t RULES_PER_PIECE = 4096;

// Writes the rules of the table in pieces cut by cut_order, each piece by write(from, to,
// text).
template <class Write>
void write_rule_pieces(const TRouteTable& table, bool at_new_hop, TExportOutput& out, Write write) {
  using TPosition = TRouteTable::TRulePosition;
  const std::vector<TPosition> cuts =
      table.cut_order(table.entry_count() / RULES_PER_PIECE + 1, at_new_hop);
  write_pieces(out, cuts.size() + 1, table.threads(), [&](size_t i, TPieceText& text) {
    const TPosition from = i == 0 ? TRouteTable::ORDER_START : cuts[i - 1];
    const TPosition to = i == cuts.size() ? TRouteTable::ORDER_END : cuts[i];
    write(from, to, text);
  });
}

// hpt: "route <flavour> <target> <mask>...", the first statement whose mask matches an
// address decides. A node's entry covers its points: masks for both. "Send direct" is the
// target noroute, and for the points of a node the target boss.
void write_hpt(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out) {
  out += "# netmail routes, written by rou export: do not edit, the next export replaces them\n";
  // The start of a statement to each link (without the blank before the first mask):
  // the head and the link's text in its slot, when the links have no domain; else
  // written once for each link, without its domain, all in one text.
  const std::string head = "route " + std::string(settings.flavour) + " ";
  const THopTexts* hops = settings.hops && settings.hops->slotted() ? settings.hops : nullptr;
  std::string starts;
  std::vector<size_t> ends;
  if (!hops) {
    ends.reserve(table.links().size() + 1);
    ends.push_back(0);
    TNetText nets("All");
    for (const TAddress& address : table.links()) {
      TPattern link = pattern_of(address);
      link.domain = NO_DOMAIN;
      char text[PATTERN_NUMBERS_ROOM];
      starts += head;
      starts.append(text, put_pattern_numbers(text, link, nets));
      ends.push_back(starts.size());
    }
  }
  auto put_start = [&](TPieceText& t, uint32_t hop) {
    if (hops) {
      char* at = put_text(t.room(head.size() + THopTexts::ROOM), head);
      t.advance(hops->put(at, hop));
    } else {
      t += std::string_view(starts).substr(ends[hop], ends[hop + 1] - ends[hop]);
    }
  };
  // Entries that follow each other in deciding order and go to one link share one
  // statement, their masks in that order, up to ENTRIES_PER_STATEMENT of them: the first
  // mask that matches is still the first entry that covers. A piece begins where a new
  // statement begins anyway: at another hop than the rule's before.
  constexpr int ENTRIES_PER_STATEMENT = 5;
  using TPosition = TRouteTable::TRulePosition;
  write_rule_pieces(table, true, out, [&](TPosition from, TPosition to, TPieceText& t) {
    TNetText nets("*");
    uint32_t open_hop = DIRECT_HOP;  // the link of the statement not yet ended, if any
    int entries = 0;
    auto end_statement = [&]() {
      if (open_hop == DIRECT_HOP) return;
      t += '\n';
      open_hop = DIRECT_HOP;
    };
    table.for_each_rule_in(from, to, [&](const TRule& rule) {
      const TPattern& p = rule.pattern;
      auto statement = [&](std::string_view target) {
        t += head;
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
        return;
      }
      if (open_hop != rule.hop || entries == ENTRIES_PER_STATEMENT) {
        end_statement();
        put_start(t, rule.hop);
        open_hop = rule.hop;
        entries = 0;
      }
      ++entries;
      // The mask is made once, then copied whole (its room, not its length) once or twice.
      char mask[MASK_COPY_ROOM] = {};
      const auto size = static_cast<size_t>(put_part(nets.put(mask, p), p.node, "*") - mask);
      char* at = t.room(2 * MASK_COPY_ROOM + DECIMAL_ROOM + 4);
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
      t.advance(at);
    });
    end_statement();
  });
}

// crashmail: ROUTE "<pattern>" "<destination>" <aka>, the first ROUTE whose pattern
// matches decides. "Send direct" is a destination pattern that copies the address: *.0
// sends a point's mail to its boss.
void write_crashmail(const TRouteTable& table, const TExportSettings& settings,
                     TExportOutput& out) {
  out += "; netmail routes, written by rou export: do not edit, the next export replaces them\n";
  std::string aka;
  append_full(aka, *settings.aka);
  using TPosition = TRouteTable::TRulePosition;
  write_rule_pieces(table, false, out, [&](TPosition from, TPosition to, TPieceText& t) {
    table.for_each_rule_in(from, to, [&](const TRule& rule) {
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
    });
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

THopTexts::THopTexts(const TRouteTable& table) {
  // Made straight into the slots while every text fits there: one file may have tens of
  // thousands of links.
  const std::vector<TAddress>& links = table.links();
  slots_ = std::make_unique<char[]>((links.size() + 1) * slot_);
  sizes_.reserve(links.size() + 1);
  TNetText nets("All");
  for (size_t i = 0; i < links.size(); ++i) {
    const TPattern link = pattern_of(links[i]);
    char text[PATTERN_NUMBERS_ROOM];
    const auto size = static_cast<size_t>(put_pattern_numbers(text, link, nets) - text);
    if (link.domain != NO_DOMAIN || size > SLOT) {
      // A text that does not fit: all are kept as texts of their own.
      slots_.reset();
      sizes_.clear();
      texts_ = hop_texts(table);
      return;
    }
    if (size > slot_) {
      // The texts so far go to slots of the larger size.
      std::unique_ptr<char[]> larger = std::make_unique<char[]>((links.size() + 1) * SLOT);
      for (size_t j = 0; j < i; ++j) {
        std::memcpy(larger.get() + j * SLOT, slots_.get() + j * slot_, slot_);
      }
      slots_ = std::move(larger);
      slot_ = SLOT;
    }
    std::memcpy(slots_.get() + i * slot_, text, size);
    sizes_.push_back(static_cast<uint8_t>(size));
  }
  const std::string_view direct = "direct";
  std::memcpy(slots_.get() + links.size() * slot_, direct.data(), direct.size());
  sizes_.push_back(static_cast<uint8_t>(direct.size()));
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
