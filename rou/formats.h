// SPDX-License-Identifier: MIT
// The texts rou writes: addresses in rou's own form, the route statements of each
// tosser, the JSON document, and the lines of explain and of the conflicts.
#pragma once

#include <string>
#include <string_view>

#include "output.h"
#include "route_table.h"

// The export formats.
enum class TFormat { HPT, CRASHMAIL, JSON };

struct TExportSettings {
  TFormat format = TFormat::HPT;
  std::string_view flavour = "normal";  // hpt
  const TAddress* aka = nullptr;
};

// rou's own form of an address: zone:net/node, then .point unless the point is 0, then
// @domain when there is one; All written All.
void append_pattern(std::string& out, const TPattern& p);

// Every deciding entry of the table, in deciding order, in the format's syntax; the own
// system's points first where the tosser would route them otherwise.
void write_export(const TRouteTable& table, const TExportSettings& settings, TOutput& out);

// "rou: NAME: conflict: ..." on standard error for every conflict of the table.
void write_conflicts(const TRouteTable& table, const std::string& name, TConsole& console);

// The line of explain for one address; false when the address is not routed.
bool write_explanation(const TRouteTable& table, const TPattern& address, TOutput& out);
// The lines of explain --all: every deciding entry with its next hop and line.
void write_decisions(const TRouteTable& table, TOutput& out);
