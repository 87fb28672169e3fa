// SPDX-License-Identifier: MIT
// The texts rou writes: addresses and entries in rou's own text form, the route
// statements of each tosser, the JSON document and the lines of explain. Every writer
// appends to a text in memory or straight to the output.
#pragma once

#include <string>
#include <string_view>

#include "address.h"
#include "output.h"
#include "route_table.h"

// The export formats.
enum class TFormat { HPT, CRASHMAIL, JSON };

// A number, All written as all_word.
template <class Out>
void append_part(Out& out, int32_t n, std::string_view all_word) {
  if (n == ALL_NUMBER) {
    out += all_word;
  } else {
    append_number(out, n);
  }
}

// zone:net/node, then .point unless the point is 0, then @domain when there is one; All
// parts written as All.
template <class Out>
void append_pattern(Out& out, const TPattern& p) {
  append_part(out, p.zone, "All");
  out += ':';
  append_part(out, p.net, "All");
  out += '/';
  append_part(out, p.node, "All");
  if (p.point != 0) {
    out += '.';
    append_part(out, p.point, "All");
  }
  if (p.domain != NO_DOMAIN) {
    out += '@';
    out += domain_text(p.domain);
  }
}

inline TPattern pattern_of(const TAddress& a) {
  return TPattern{a.zone, a.net, a.node, a.point, a.domain};
}

// What explain and the JSON document call the next hop of a rule: the link's address, or
// "direct".
template <class Out>
void append_hop(Out& out, const TRouteTable& table, uint32_t hop) {
  if (hop == DIRECT_HOP) {
    out += "direct";
  } else {
    append_pattern(out, pattern_of(table.links()[hop]));
  }
}

// The next hop of an address that the rule decides: the link, or for "send direct" the
// address itself, a point through its boss unless the rule names that point.
TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address);

struct TExportSettings {
  TFormat format = TFormat::HPT;
  std::string_view flavour = "normal";  // hpt
  const TAddress* aka = nullptr;
};

// Writes every deciding rule of the table, in deciding order, in the format's syntax.
void write_export(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out);
