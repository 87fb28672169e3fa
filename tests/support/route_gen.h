// SPDX-License-Identifier: MIT
// Random route files for rou's tests: a system's own address with its direct links,
// links in several zones and with points, links that come back on later lines, entries
// for nodes and points, All in every part, the same address under two links (conflicts),
// chain lines under a link and under the own address; and addresses to ask about, most
// of them covered by some entry, some by none. With the file comes what each of its
// entries means: the generator's own account, written apart from rou's reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An address of a generated file: -1 is All.
struct TGenAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
};

// zone:net/node, then .point unless it is 0, All for -1: rou's own way of writing them.
std::string gen_address_text(const TGenAddress& a);

// A routed address of the file and where its line sends the mail.
struct TGenEntry {
  TGenAddress address;
  std::string hop;  // the next hop's text, or "direct"
  int line;         // from 1
};

struct TGenOptions {
  bool all_wildcard = false;  // the file may route All:All/All, so that every address is covered
  bool own_system = false;    // entries that route the own address and its points away, and
                              // addresses of the own system among those asked about
  std::string domain;         // of the own address ("fidonet"), or none
};

struct TGeneratedRoutes {
  std::string aka;                     // the system's own address
  std::string file;                    // the route file
  std::vector<TGenEntry> entries;      // every routed address, in file order
  std::vector<std::string> addresses;  // to ask about
};

TGeneratedRoutes generate_routes(uint32_t seed, int address_count, const TGenOptions& options);
// Without own-system entries and addresses, nor a domain.
inline TGeneratedRoutes generate_routes(uint32_t seed, int address_count, bool all_wildcard) {
  TGenOptions options;
  options.all_wildcard = all_wildcard;
  return generate_routes(seed, address_count, options);
}
