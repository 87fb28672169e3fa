// SPDX-License-Identifier: MIT
// The route statements of SBBSecho, fidogate, Squish, ENiGMA½ and Mystic (see
// tosser_formats.h): first what the writers share, then one section per tosser.
#include "tosser_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "decimal.h"

namespace {

// ---------------------------------------------------------------------------------------
// What every writer shares: the statements in deciding order (an entry the tosser cannot
// say replaced by its nearest exact form), the address texts and the notes.

// An address or an entry's address in the forms of the tossers: the numbers, All as
// "All" (the word each writer puts in its place), the point unless it is 0.
constexpr TAddressForm PLAIN_FORM{"All", TPointText::UNLESS_ZERO};
// Every part, "*" for All, the point always: "2:5020/11.*", "2:*/7.*".
constexpr TAddressForm STAR_FORM{"*", TPointText::ALWAYS};

// An address without All parts: zone:net/node, then .point unless it is 0.
void put_address(std::string& out, const TPattern& p) {
  char text[ADDRESS_NUMBERS_ROOM];
  out.append(text, format_address_numbers(text, p.zone, p.net, p.node, p.point, PLAIN_FORM));
}

// Every part in a form, a point 0 (the node's entry: the node and its points) as All.
void put_parts(std::string& out, TPattern p, const TAddressForm& form) {
  if (p.point == 0) p.point = ALL_NUMBER;
  char text[ADDRESS_NUMBERS_ROOM];
  out.append(text, format_address_numbers(text, p.zone, p.net, p.node, p.point, form));
}

// An address up to its first All part, which is written all: "2:5020/10.ALL" (point All:
// the points of a node), "2:5040/ALL", "3:ALL", "ALL"; a node without its point 0, a
// point after its node.
void put_prefix(std::string& out, const TPattern& p, std::string_view all) {
  const int32_t parts[4] = {p.zone, p.net, p.node, p.point};
  constexpr char SEPARATORS[3] = {':', '/', '.'};
  char text[DECIMAL_ROOM];
  for (int i = 0; i < 4; ++i) {
    if (i == 3 && parts[i] == 0) return;
    if (i > 0) out += SEPARATORS[i - 1];
    if (parts[i] == ALL_NUMBER) {
      out += all;
      return;
    }
    out.append(text, format_decimal(text, parts[i]));
  }
}

bool has_all(const TPattern& p) {
  return p.zone == ALL_NUMBER || p.net == ALL_NUMBER || p.node == ALL_NUMBER;
}

// Whether a number is below 0 (one past 2^31 wraps there, as the route file reader takes
// it): no tosser reads such an address, and a word it cannot read may cost it the
// whole statement.
bool has_negative(const TPattern& p) {
  auto negative = [](int32_t n) { return n < 0 && n != ALL_NUMBER; };
  return negative(p.zone) || negative(p.net) || negative(p.node) || negative(p.point);
}

// Whether every All part stands after every number, a point 0 counting as All (the node
// and all its points): a node, a point, a net, a zone, everything. Not "2:All/7",
// "All:5020/All", "2:All/All.3": masks with All for a part and every part after it
// cannot say those.
bool is_prefix_form(const TPattern& p) {
  const bool all[4] = {p.zone == ALL_NUMBER, p.net == ALL_NUMBER, p.node == ALL_NUMBER,
                       p.point == 0};
  for (int i = 1; i < 4; ++i) {
    if (all[i - 1] && !all[i]) return false;
  }
  return true;
}

// Whether two entries cover an address in common.
bool overlap(const TPattern& a, const TPattern& b) {
  auto part = [](int32_t x, int32_t y) { return x == y || x == ALL_NUMBER || y == ALL_NUMBER; };
  return part(a.zone, b.zone) && part(a.net, b.net) && part(a.node, b.node) &&
         (a.point == 0 || b.point == 0 || a.point == b.point);
}

// What a tosser's statements can say beside the prefix forms.
struct TReach {
  bool partial_masks = false;     // All before a number ("2:All/7")
  bool direct_wildcards = false;  // a wildcard sent direct: each node itself, a point its boss
};

// A statement to write: the addresses of pattern, whose mail goes as rule says. The
// pattern is the rule's own, or a part of it where the tosser cannot say the rule's.
struct TStatement {
  TPattern pattern;
  TRule rule;
};

// What a format cannot say, a line each ("rou: NAME:LINE: FORMAT cannot say PATTERN..."),
// written on standard error a block at a time.
class TNotes {
 public:
  TNotes(const TExportSettings& settings, std::string_view format, TConsole& console)
      : name_(settings.name), format_(format), console_(console) {}
  ~TNotes() {
    if (!text_.empty()) console_.error(text_);
  }
  TNotes(const TNotes&) = delete;
  TNotes& operator=(const TNotes&) = delete;

  // "rou: NAME:LINE: FORMAT cannot say PATTERN" and then rest (rule.line 0: no file place).
  void cannot_say(uint32_t line, const TPattern& pattern, std::string_view rest) {
    text_ += "rou: ";
    if (line != 0) text_.append(name_).append(":").append(std::to_string(line)).append(": ");
    text_.append(format_).append(" cannot say ");
    append_pattern(text_, pattern);
    text_.append(rest).append("\n");
    if (text_.size() >= 1 << 16) {
      console_.error(text_);
      text_.clear();
    }
  }

 private:
  std::string_view name_;
  std::string_view format_;
  TConsole& console_;
  std::string text_;
};

// The nets and nodes a file names, in its entries and links and the own address: where
// an entry with All cannot be said, it is written for each of them.
struct TNamed {
  std::vector<std::array<int32_t, 3>> nodes;
  std::vector<std::array<int32_t, 2>> nets;
};

TNamed named_of(const TRouteTable& table, const std::vector<TRule>& rules, const TAddress* aka) {
  TNamed named;
  auto add = [&named](const TPattern& p) {
    if (p.zone == ALL_NUMBER || p.net == ALL_NUMBER || has_negative(p)) return;
    named.nets.push_back({p.zone, p.net});
    if (p.node != ALL_NUMBER) named.nodes.push_back({p.zone, p.net, p.node});
  };
  for (const TRule& rule : rules) add(rule.pattern);
  for (const TAddress& link : table.links()) add(pattern_of(link));
  if (aka) add(pattern_of(*aka));
  std::sort(named.nodes.begin(), named.nodes.end());
  named.nodes.erase(std::unique(named.nodes.begin(), named.nodes.end()), named.nodes.end());
  std::sort(named.nets.begin(), named.nets.end());
  named.nets.erase(std::unique(named.nets.begin(), named.nets.end()), named.nets.end());
  return named;
}

// The nearest exact form of a rule: the rule written for each net (to_nodes: each node)
// that the file names in place of its All parts, wherever the rule still decides it.
void add_nearest_form(const TRouteTable& table, const TRule& rule, bool to_nodes,
                      const TNamed& named, std::vector<TStatement>& statements) {
  const TPattern& p = rule.pattern;
  auto fits = [](int32_t part, int32_t n) { return part == ALL_NUMBER || part == n; };
  auto add = [&](const TPattern& q) {
    // An address with All is decided by entries with All there: the rule decides the
    // part q unless a more specific entry does (which says it then) or the own system.
    const std::optional<TRule> deciding = table.find(q);
    if (deciding && deciding->pattern == p) statements.push_back(TStatement{q, rule});
  };
  if (to_nodes) {
    for (const auto& [zone, net, node] : named.nodes) {
      if (fits(p.zone, zone) && fits(p.net, net) && fits(p.node, node)) {
        add(TPattern{zone, net, node, p.point, p.domain});
      }
    }
    return;
  }
  for (const auto& [zone, net] : named.nets) {
    if (fits(p.zone, zone) && fits(p.net, net)) add(TPattern{zone, net, p.node, p.point, p.domain});
  }
}

// Every deciding entry in deciding order, each one the tosser cannot say replaced by its
// nearest exact form and named in the notes.
std::vector<TStatement> statements_of(const TRouteTable& table, const TExportSettings& settings,
                                      TReach reach, TNotes& notes) {
  std::vector<TRule> rules;
  table.for_each_rule([&rules](const TRule& rule) { rules.push_back(rule); });
  std::optional<TNamed> named;
  std::vector<TStatement> statements;
  statements.reserve(rules.size());
  for (const TRule& rule : rules) {
    if (has_negative(rule.pattern) ||
        (rule.hop != DIRECT_HOP && has_negative(pattern_of(table.links()[rule.hop])))) {
      notes.cannot_say(
          rule.line, rule.pattern,
          ", a number below 0 in it or in its next hop: no tosser reads such an address");
      continue;
    }
    const bool direct_wildcard =
        rule.hop == DIRECT_HOP && has_all(rule.pattern) && !reach.direct_wildcards;
    if (!direct_wildcard && (reach.partial_masks || is_prefix_form(rule.pattern))) {
      statements.push_back(TStatement{rule.pattern, rule});
      continue;
    }
    if (!named) named = named_of(table, rules, settings.aka);
    // A point of every node, or every node sent direct, is written node by node.
    const bool to_nodes =
        direct_wildcard || (rule.pattern.node == ALL_NUMBER && rule.pattern.point != 0);
    add_nearest_form(table, rule, to_nodes, *named, statements);
    if (direct_wildcard) {
      notes.cannot_say(rule.line, rule.pattern,
                       " sent direct, each node its own next hop: written for each node the file "
                       "names; its other addresses go as the other statements say");
    } else {
      notes.cannot_say(rule.line, rule.pattern,
                       to_nodes ? ", All before a number: written for each node the file names; "
                                  "its other addresses go as the other statements say"
                                : ", All before a number: written for each net the file names; "
                                  "its other addresses go as the other statements say");
    }
  }
  return statements;
}

// Where the mail of an exact statement goes: the link, or sent direct the address
// itself (a point's to its boss unless the rule names the point).
TPattern hop_of(const TRouteTable& table, const TStatement& s) {
  TPattern hop = next_hop_of(table, s.rule, s.pattern);
  hop.domain = NO_DOMAIN;
  return hop;
}

// Statements of one link that follow each other share a command, up to
// ENTRIES_PER_COMMAND of them, each entry's masks in deciding order: the first mask that
// matches is still the first entry that covers.
class TCommands {
 public:
  explicit TCommands(TOutput& out) : out_(out) {}
  void add(std::string_view head, uint32_t hop, std::string_view masks) {
    constexpr int ENTRIES_PER_COMMAND = 5;
    if (hop != open_hop_ || entries_ == ENTRIES_PER_COMMAND) {
      end();
      out_ += head;
      open_hop_ = hop;
      entries_ = 0;
    }
    ++entries_;
    out_ += ' ';
    out_ += masks;
  }
  // Ends the command not yet ended, if any.
  void end() {
    if (open_hop_ != DIRECT_HOP) out_ += '\n';
    open_hop_ = DIRECT_HOP;
  }

 private:
  TOutput& out_;
  uint32_t open_hop_ = DIRECT_HOP;
  int entries_ = 0;
};

// The command heads "<verb> <flavour> <link>" of every link.
std::vector<std::string> command_heads(const TRouteTable& table, std::string_view verb_flavour) {
  const THopTexts hops(table, false);
  std::vector<std::string> heads;
  for (uint32_t hop = 0; hop < table.links().size(); ++hop) {
    heads.push_back(std::string(verb_flavour) + " " + std::string(hops[hop]));
  }
  return heads;
}

// ---------------------------------------------------------------------------------------
// SBBSecho (Synchronet), from the Synchronet wiki's "SBBSecho (FidoNet EchoMail Program)
// Configuration" (sbbsecho.ini of SBBSecho 3.20), the help screens of its configuration
// program EchoCfg and the SBBSecho 1.22 manual (1996): [node:<address>] sections of
// sbbsecho.ini, ALL for a part and every part after it, each with "Route = <address>",
// where the mail for the section's addresses goes next. The section of an address is
// found by level: the exact address, then z:n/f.ALL, z:n/ALL, z:ALL and ALL, within a
// level the first; a route is applied once, not followed on. A section without Route
// sends the mail to the address, and that of a point without a section of its own to its
// boss. A block to paste into sbbsecho.ini: it has no include.
//
// The levels are rou's deciding classes, so the sections stand in deciding order: a
// node's entry is the node's section and its points' (z:n/f.ALL), each with its Route; a
// wildcard sent direct is a section without Route. The own points' section has no Route:
// their mail goes to their boss, this system, whatever the wildcards say.
void write_sbbsecho(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                    TConsole& console) {
  TNotes notes(settings, "sbbsecho", console);
  out += "; ";
  out += HEADER_TEXT;
  std::string text;
  auto section = [&](const TPattern& address, const std::optional<TPattern>& route) {
    text = "[node:";
    put_prefix(text, address, "ALL");
    text += "]\n";
    if (route) {
      text += "\tRoute = ";
      put_address(text, *route);
      text += '\n';
    }
    out += text;
  };
  if (const std::optional<TPattern> points = own_points(settings)) {
    section(*points, std::nullopt);
    notes.cannot_say(0, *points,
                     ", the own points, each to itself: their section has no Route, and a "
                     "point's mail goes to its boss, this system");
  }
  const std::vector<TStatement> statements =
      statements_of(table, settings, TReach{false, true}, notes);
  for (const TStatement& s : statements) {
    if (s.rule.hop == DIRECT_HOP && has_all(s.pattern)) {
      section(s.pattern, std::nullopt);
    } else if (has_all(s.pattern)) {
      section(s.pattern, pattern_of(table.links()[s.rule.hop]));
    } else {
      const TPattern hop = hop_of(table, s);
      section(s.pattern, hop);
      if (s.pattern.point == 0) {
        TPattern points = s.pattern;
        points.point = ALL_NUMBER;
        section(points, hop);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// fidogate, from the FIDOGATE manual "for 4.4" (fidogate.texi 4.55, 2004: "routing
// Config File"): the NetMail part of the routing file, "The first routing command found
// matches." "route <flavour> <target> <nodes>" sends normal mail for the nodes via the
// target; "send <flavour> <nodes>" sends it to the address itself, and a node's address
// in it (point 0) covers the node's points, whose mail goes to the node; "bossroute
// <flavour> <nodes>" sends the mail of that flavour to the address's boss (a node's is
// the node), keeping its flavour. "*" for a part and every part after it.
//
// Every address is written whole (z:n/f.p, "*" for All, a node's entry z:n/f.*), so
// that no reading of a left-out part matters. The own points: send hold z:n/f.* first,
// held until they poll. A node sent direct is "send z:n/f", a point "send z:n/f.p", a
// wildcard "bossroute normal": its nodes' mail to each node, their points' to the boss.
void write_fidogate(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                    TConsole& console) {
  TNotes notes(settings, "fidogate", console);
  out += "# ";
  out += HEADER_TEXT;
  out += "NetMail\n";
  std::string text;
  if (const std::optional<TPattern> points = own_points(settings)) {
    text = "send hold ";
    put_parts(text, *points, STAR_FORM);
    out += text;
    out += '\n';
  }
  const std::vector<TStatement> statements =
      statements_of(table, settings, TReach{false, true}, notes);
  const std::string flavour(settings.flavour);
  const std::vector<std::string> heads = command_heads(table, "route " + flavour);
  TCommands commands(out);
  for (const TStatement& s : statements) {
    text.clear();
    if (s.rule.hop != DIRECT_HOP) {
      put_parts(text, s.pattern, STAR_FORM);
      commands.add(heads[s.rule.hop], s.rule.hop, text);
      continue;
    }
    commands.end();
    if (has_all(s.pattern)) {
      text = "bossroute normal ";
      put_parts(text, s.pattern, STAR_FORM);
    } else {
      text = "send " + flavour + " ";
      put_address(text, s.pattern);
    }
    out += text;
    out += '\n';
  }
  commands.end();
}

// ---------------------------------------------------------------------------------------
// Squish (Maximus), from the Squish 1.11 distribution's ROUTE.CFG (1994) and the Maximus
// NG wiki's "Netmail & Routing" (2026): route.cfg, "Routing commands are processed
// top-to-bottom. The first match wins." "Route <flavour> <target> <addresses>" sends the
// mail for the addresses via the target, "Send <flavour> <addresses>" to the address
// itself; All for a part and every part after it, World for every address.
//
// A node's entry names the node and its points (z:n/f z:n/f.All), whatever the tosser
// reads into a node's address. The own points: Send Hold z:n/f.All first. A node sent
// direct is "Send" for the node and a Route to it of its points, a point "Send z:n/f.p";
// a wildcard sent direct cannot be said (a point's mail goes to its boss).
void write_squish(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                  TConsole& console) {
  TNotes notes(settings, "squish", console);
  out += "; ";
  out += HEADER_TEXT;
  std::string flavour(settings.flavour);
  if (!flavour.empty()) flavour[0] = static_cast<char>(flavour[0] - 'a' + 'A');
  std::string text;
  auto node_and_points = [&text](TPattern node) {
    put_address(text, node);
    text += ' ';
    node.point = ALL_NUMBER;
    put_prefix(text, node, "All");
  };
  if (const std::optional<TPattern> points = own_points(settings)) {
    text = "Send Hold ";
    put_prefix(text, *points, "All");
    out += text;
    out += '\n';
  }
  const std::vector<TStatement> statements =
      statements_of(table, settings, TReach{false, false}, notes);
  const std::vector<std::string> heads = command_heads(table, "Route " + flavour);
  TCommands commands(out);
  for (const TStatement& s : statements) {
    text.clear();
    const TPattern& p = s.pattern;
    if (s.rule.hop != DIRECT_HOP) {
      if (p.zone == ALL_NUMBER) {
        text = "World";
      } else if (has_all(p) || p.point != 0) {
        put_prefix(text, p, "All");
      } else {
        node_and_points(p);
      }
      commands.add(heads[s.rule.hop], s.rule.hop, text);
      continue;
    }
    commands.end();
    text = "Send " + flavour + " ";
    put_address(text, p);
    if (p.point == 0) {
      text += "\nRoute " + flavour + " ";
      put_address(text, p);
      text += ' ';
      TPattern points = p;
      points.point = ALL_NUMBER;
      put_prefix(text, points, "All");
    }
    out += text;
    out += '\n';
  }
  commands.end();
}

// ---------------------------------------------------------------------------------------
// ENiGMA½, from its documentation's "Netmail" and "BSO Import / Export" pages
// (enigma-bbs.github.io, 2026): scannerTossers.ftn_bso.netMail.routes of config.hjson,
// "<pattern>": { address, network }, "*" for a part ("21:*", "21:1/*"); "Routes are
// consulted first, so a route always wins over a direct nodes match"; a destination
// neither routed nor a configured node is refused. The order among routes is not
// documented: the keys stand most specific first, so that the first key that matches and
// the most specific one are the same.
//
// One JSON document, for config.hjson's includes. A node's entry is z:n/f.*, a point's
// z:n/f.p, a net z:n/*, a zone z:*, everything *, others every part ("2:*/7.*"). Sent
// direct, a route names the address itself: a node, a point, never a wildcard. The own
// points cannot be sent each to itself: their route names the own address.
void write_enigma(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                  TConsole& console) {
  TNotes notes(settings, "enigma", console);
  out +=
      "{\n  \"scannerTossers\": {\n    \"ftn_bso\": {\n      \"netMail\": {\n        "
      "\"routes\": {";
  const char* separator = "\n          \"";
  std::string text;
  auto route = [&](const TPattern& pattern, const TPattern& hop) {
    text = separator;
    separator = ",\n          \"";
    if (is_prefix_form(pattern)) {
      TPattern key = pattern;
      if (key.point == 0 && key.node != ALL_NUMBER) key.point = ALL_NUMBER;
      put_prefix(text, key, "*");
    } else {
      put_parts(text, pattern, STAR_FORM);
    }
    text += R"(": { "address": ")";
    put_address(text, hop);
    text += R"(", "network": )";
    out += text;
    append_json_string(out, settings.network);
    out += " }";
  };
  if (const std::optional<TPattern> points = own_points(settings)) {
    TPattern own = *points;
    own.point = 0;
    own.domain = NO_DOMAIN;
    route(*points, own);
    notes.cannot_say(0, *points,
                     ", the own points, each to itself: a route names one address, and theirs "
                     "names this system's");
  }
  for (const TStatement& s : statements_of(table, settings, TReach{true, false}, notes)) {
    route(s.pattern, hop_of(table, s));
  }
  out +=
      *separator == ',' ? "\n        }\n      }\n    }\n  }\n}\n" : "}\n      }\n    }\n  }\n}\n";
}

// ---------------------------------------------------------------------------------------
// Mystic BBS, from its wiki's "Configuring EchoMail Nodes" (wiki.mysticbbs.com, 2026):
// each echomail node has a Route Info field of masks separated by blanks, "*" for any
// run of characters over zone:net/node[.point], "!" before a mask that leaves addresses
// out, at most MYSTIC_FIELD_SIZE characters; the first node in the sysop's order whose
// field matches is the next hop. The fields are typed in Mystic's configuration program:
// rou writes a listing, one line per node, its address and then its field.
//
// The order of the nodes is the sysop's, so each field is exact on its own: beside the
// masks of its entries it leaves out every entry before them in deciding order that
// covers some of their addresses and goes to another node (and the own points), so that
// no address matches a node it does not go to. What a field cannot hold (past its size,
// or left out for an entry of it by a less specific entry that goes elsewhere) is named.
constexpr size_t MYSTIC_FIELD_SIZE = 128;

// The masks of an entry: a node's entry the node and its points ("2:5020/11 2:5020/11.*"),
// a point "2:5020/300.1", a net "2:5040/*", a zone "3:*", everything "*:*", "*" for each
// All part of the others.
std::string mystic_masks(const TPattern& p) {
  std::string text;
  if (is_prefix_form(p) && has_all(p)) {
    put_prefix(text, p, "*");
    if (p.zone == ALL_NUMBER) text = "*:*";
    return text;
  }
  char numbers[ADDRESS_NUMBERS_ROOM];
  const TAddressForm form{"*", TPointText::NEVER};
  const std::string base(numbers, format_address_numbers(numbers, p.zone, p.net, p.node, 0, form));
  if (p.point != 0) {
    text = base + ".";
    text.append(numbers, format_decimal(numbers, p.point));
  } else if (p.node == ALL_NUMBER) {
    text = base;  // the node's "*" takes the points too
  } else {
    text = base + " " + base + ".*";
  }
  return text;
}

void write_mystic(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                  TConsole& console) {
  TNotes notes(settings, "mystic", console);
  out += "; netmail routes, written by rou export: the Route Info field of each echomail node\n";
  const std::optional<TPattern> own = own_points(settings);
  if (own) {
    notes.cannot_say(0, *own, ", the own points, each to itself: every field leaves them out");
  }
  const std::vector<TStatement> statements =
      statements_of(table, settings, TReach{true, false}, notes);
  // The field of each node, by its address: the statements whose masks it holds and those
  // it leaves out, each in deciding order, and its size in characters.
  struct TField {
    std::vector<size_t> masks;
    std::vector<size_t> left_out;
    bool own_left_out = false;
    size_t size = 0;
  };
  std::map<std::array<int32_t, 4>, TField> fields;
  std::vector<std::string> masks;  // of each statement
  std::vector<TField*> field_of;   // of each statement
  std::string own_text;            // "!z:n/f.*"
  if (own) {
    own_text = "!";
    put_prefix(own_text, *own, "*");
  }
  // The statements before, to find those that a new one must leave out: the exact ones by
  // their node, the others all together.
  std::map<std::array<int32_t, 3>, std::vector<size_t>> exact_before;
  std::vector<size_t> wildcards_before;
  std::vector<size_t> all_exact_before;
  auto left_out_size = [&masks](size_t s) {
    const std::string& m = masks[s];
    return m.size() + 1 + static_cast<size_t>(std::count(m.begin(), m.end(), ' '));
  };
  for (size_t i = 0; i < statements.size(); ++i) {
    const TStatement& s = statements[i];
    const TPattern hop = hop_of(table, s);
    TField& field = fields[{hop.zone, hop.net, hop.node, hop.point}];
    masks.push_back(mystic_masks(s.pattern));
    field_of.push_back(&field);
    // The size the field takes with this statement, and what it must leave out for it.
    size_t size = field.size + (field.size == 0 ? 0 : 1) + masks[i].size();
    const bool own_needed =
        own && !field.own_left_out && has_all(s.pattern) &&
        overlap(s.pattern, TPattern{own->zone, own->net, own->node, 0, s.pattern.domain});
    if (own_needed) size += 1 + own_text.size();
    std::vector<size_t> needed;
    auto consider = [&](size_t before) {
      if (size > MYSTIC_FIELD_SIZE || field_of[before] == &field) return;
      if (!overlap(statements[before].pattern, s.pattern)) return;
      if (std::find(field.left_out.begin(), field.left_out.end(), before) != field.left_out.end()) {
        return;
      }
      needed.push_back(before);
      size += 1 + left_out_size(before);
    };
    if (has_all(s.pattern)) {
      for (size_t before : all_exact_before) consider(before);
    } else {
      const auto exact = exact_before.find({s.pattern.zone, s.pattern.net, s.pattern.node});
      if (exact != exact_before.end()) {
        for (size_t before : exact->second) consider(before);
      }
    }
    for (size_t before : wildcards_before) consider(before);
    if (has_all(s.pattern)) {
      wildcards_before.push_back(i);
    } else {
      exact_before[{s.pattern.zone, s.pattern.net, s.pattern.node}].push_back(i);
      all_exact_before.push_back(i);
    }
    if (size > MYSTIC_FIELD_SIZE) {
      std::string rest = " -> ";
      put_address(rest, hop);
      rest += ": the field of ";
      put_address(rest, hop);
      rest += " would pass " + std::to_string(MYSTIC_FIELD_SIZE) + " characters";
      notes.cannot_say(s.rule.line, s.pattern, rest);
      continue;
    }
    field.masks.push_back(i);
    field.left_out.insert(field.left_out.end(), needed.begin(), needed.end());
    field.own_left_out = field.own_left_out || own_needed;
    field.size = size;
  }

  // A mask that a field leaves out for a later entry of it, by a less specific entry
  // that goes elsewhere, leaves out some of an earlier entry's addresses too.
  for (const auto& [node, field] : fields) {
    const TPattern hop{node[0], node[1], node[2], node[3], NO_DOMAIN};
    for (size_t kept : field.masks) {
      for (size_t left : field.left_out) {
        if (left < kept || !overlap(statements[left].pattern, statements[kept].pattern)) continue;
        std::string rest = " -> ";
        put_address(rest, hop);
        rest += ": the field of ";
        put_address(rest, hop);
        rest += " leaves out ";
        append_pattern(rest, statements[left].pattern);
        rest += " (line " + std::to_string(statements[left].rule.line) + "), which holds it";
        notes.cannot_say(statements[kept].rule.line, statements[kept].pattern, rest);
        break;
      }
    }
  }

  // Each field's masks in the order of the file's lines, then what it leaves out.
  auto by_line = [&statements](std::vector<size_t>& list) {
    std::stable_sort(list.begin(), list.end(), [&statements](size_t a, size_t b) {
      return statements[a].rule.line < statements[b].rule.line;
    });
  };
  std::string text;
  for (auto& [node, field] : fields) {
    if (field.masks.empty()) continue;
    text.clear();
    put_address(text, TPattern{node[0], node[1], node[2], node[3], NO_DOMAIN});
    by_line(field.masks);
    by_line(field.left_out);
    for (size_t kept : field.masks) text += " " + masks[kept];
    if (field.own_left_out) text += " " + own_text;
    for (size_t left : field.left_out) {
      const std::string& m = masks[left];
      size_t from = 0;
      while (from <= m.size()) {
        const size_t end = std::min(m.find(' ', from), m.size());
        text += " !" + m.substr(from, end - from);
        from = end + 1;
      }
    }
    text += '\n';
    out += text;
  }
}

}  // namespace

void write_tosser_export(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                         TConsole& console) {
  switch (settings.format) {
    case TFormat::SBBSECHO:
      write_sbbsecho(table, settings, out, console);
      break;
    case TFormat::FIDOGATE:
      write_fidogate(table, settings, out, console);
      break;
    case TFormat::SQUISH:
      write_squish(table, settings, out, console);
      break;
    case TFormat::ENIGMA:
      write_enigma(table, settings, out, console);
      break;
    case TFormat::MYSTIC:
      write_mystic(table, settings, out, console);
      break;
    default:
      break;
  }
}
