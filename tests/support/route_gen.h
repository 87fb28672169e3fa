// SPDX-License-Identifier: MIT
// Random route files for rou's tests: a system's own address with its direct links,
// links in several zones and with points, entries for nodes and points, All in every
// part, the same address under two links (conflicts), chain lines; and addresses to ask
// about, most of them covered by some entry, some by none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TGeneratedRoutes {
  std::string aka;                     // the system's own address
  std::string file;                    // the route file
  std::vector<std::string> addresses;  // none of them on the system's own node
};

// all_wildcard: the file may route All:All/All, so that every address is covered.
TGeneratedRoutes generate_routes(uint32_t seed, int address_count, bool all_wildcard);
