// SPDX-License-Identifier: MIT
// The texts rou writes: addresses in rou's own form, the route statements of each
// tosser, the JSON document, and the lines of explain and of the conflicts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "output.h"
#include "route_table.h"

// The export formats; the tossers after JSON are written by tosser_formats.cc.
enum class TFormat { HPT, CRASHMAIL, JSON, SBBSECHO, FIDOGATE, SQUISH, ENIGMA, MYSTIC };

struct TExportSettings {
  TFormat format = TFormat::HPT;
  std::string_view flavour = "normal";  // hpt, fidogate, squish
  const TAddress* aka = nullptr;
  std::string_view network;  // enigma: the network tag of every route
  std::string_view name;     // the route file's, for what a format cannot say
};

// rou's own form of an address: zone:net/node, then .point unless the point is 0, then
// @domain when there is one; All written All.
void append_pattern(std::string& out, const TPattern& p);

// Every deciding entry of the table, in deciding order, in the format's syntax; the own
// system's points first where the tosser would route them otherwise. What a format
// cannot say is named on standard error.
void write_export(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                  TConsole& console);

// "rou: NAME: conflict: ..." on standard error for every conflict of the table.
void write_conflicts(const TRouteTable& table, const std::string& name, TConsole& console);

// For the writers of every format.
// The first line of an export, after the format's comment mark.
constexpr std::string_view HEADER_TEXT =
    "netmail routes, written by rou export: do not edit, the next export replaces them\n";

// The text of every next hop by its place in links(), "direct" last: made once, written
// for every entry.
class THopTexts {
 public:
  THopTexts(const TRouteTable& table, bool with_domain);
  std::string_view operator[](uint32_t hop) const {
    return texts_[hop == DIRECT_HOP ? texts_.size() - 1 : hop];
  }

 private:
  std::vector<std::string> texts_;
};

// The next hop of an address that a rule decides: the link, or for "send direct" the
// address itself, a point through its boss unless the rule names that point.
TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address);

// The own node's points (point All), when the own address is a node: they get their
// mail themselves.
std::optional<TPattern> own_points(const TExportSettings& settings);

// A string of JSON: quotes and backslashes escaped, control bytes as \u00XX.
void append_json_string(TOutput& out, std::string_view text);

// The line of explain for one address; false when the address is not routed.
bool write_explanation(const TRouteTable& table, const TPattern& address, TOutput& out);
// The lines of explain --all: every deciding entry with its next hop and line.
void write_decisions(const TRouteTable& table, TOutput& out);
