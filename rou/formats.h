// SPDX-License-Identifier: MIT
// The texts rou writes: addresses and entries in rou's own text form, the route
// statements of each tosser, the JSON document and the lines of explain.
#pragma once

#include <string>
#include <string_view>

#include "address.h"
#include "output.h"
#include "route_table.h"

// The export formats.
enum class TFormat { HPT, CRASHMAIL, JSON };

// zone:net/node, then .point unless the point is 0, then @domain when there is one; All
// parts written as all_word ("All" in rou's own texts, "*" in a tosser's masks).
void append_pattern(std::string& out, const TPattern& p, std::string_view all_word = "All");

// What explain and the JSON document call the next hop of a rule: the link's address, or
// "direct".
void append_hop(std::string& out, const TRouteTable& table, uint32_t hop);

// The next hop of an address that the rule decides: the link, or for "send direct" the
// address itself, a point through its boss unless the rule names that point.
TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address);

struct TExportSettings {
  TFormat format = TFormat::HPT;
  std::string_view flavour = "normal";  // hpt
  const TAddress* aka = nullptr;
};

// Writes every rule of the table (sorted for export) in the format's syntax.
void write_export(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out);
