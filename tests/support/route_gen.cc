// SPDX-License-Identifier: MIT
// Random route files for rou's tests (see route_gen.h).
#include "route_gen.h"

#include <random>

namespace {

struct TGenAddress {
  int zone, net, node, point;  // -1 = All
};

std::string part(int n) { return n < 0 ? "All" : std::to_string(n); }

// Every part written, the point too, so that no part comes from the context.
std::string entry_text(const TGenAddress& a) {
  std::string s = part(a.zone) + ":" + part(a.net) + "/" + part(a.node);
  if (a.node >= 0 || a.point >= 0) s += "." + part(a.point);
  return s;
}

std::string address_text(const TGenAddress& a) {
  std::string s =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

}  // namespace

TGeneratedRoutes generate_routes(uint32_t seed, int address_count, bool all_wildcard) {
  std::mt19937 random(seed);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const TGenAddress aka{2, 5020, 50, 0};
  auto random_node = [&]() {
    TGenAddress a{pick(1, 4), 5020 + pick(0, 6), pick(1, 40), 0};
    if (a.zone == aka.zone && a.net == aka.net && a.node == aka.node) a.node = 51;
    return a;
  };
  // Entries of every shape: a node, a point, All in the node (and so the point), the net,
  // the zone, in mixed places, and everything.
  auto random_entry = [&]() {
    TGenAddress a = random_node();
    switch (pick(0, 11)) {
      case 0:
      case 1:
        a.point = pick(1, 4);
        break;
      case 2:
        a.node = -1;
        a.point = -1;
        break;
      case 3:
        a.net = -1;
        a.node = -1;
        a.point = -1;
        break;
      case 4:
        a.net = -1;  // every net's node of that number
        break;
      case 5:
        a.zone = -1;
        break;
      case 6:
        a.node = -1;
        a.point = pick(1, 4);  // one point of every node of a net
        break;
      case 7:
        a.point = -1;  // a node and all its points, written so
        break;
      default:
        break;
    }
    return a;
  };

  TGeneratedRoutes out;
  out.aka = address_text(aka);
  std::vector<TGenAddress> entries;
  std::vector<std::string> lines;
  lines.push_back(";\n; generated routes of " + out.aka + "\n;\n");
  // Direct links: the own address's line.
  {
    std::string line = entry_text(aka);
    for (int i = pick(2, 5); i > 0; --i) {
      TGenAddress a = random_entry();
      entries.push_back(a);
      line += " " + entry_text(a);
    }
    lines.push_back(line + "\n");
  }
  const int links = pick(4, 9);
  for (int l = 0; l < links; ++l) {
    TGenAddress link = random_node();
    if (pick(0, 5) == 0) link.point = pick(1, 3);
    const bool chain = pick(0, 7) == 0;
    std::string line = (chain ? ">" : "") + entry_text(link);
    for (int i = pick(1, 12); i > 0; --i) {
      TGenAddress a;
      if (!entries.empty() && pick(0, 9) == 0) {
        a = entries[static_cast<size_t>(pick(0, static_cast<int>(entries.size()) - 1))];
      } else {
        a = random_entry();
      }
      entries.push_back(a);
      line += (pick(0, 3) == 0 ? "\t " : " ") + entry_text(a);
    }
    lines.push_back(line + "\n");
    if (pick(0, 6) == 0) lines.emplace_back("; a comment\n\n");
  }
  if (all_wildcard) {
    TGenAddress link = random_node();
    lines.push_back(entry_text(link) + " All:All/All\n");
  }
  for (const std::string& line : lines) out.file += line;

  // Addresses: most from an entry, its All parts filled in, with and without a point.
  while (static_cast<int>(out.addresses.size()) < address_count) {
    TGenAddress a;
    if (pick(0, 5) == 0) {
      a = TGenAddress{pick(1, 6), 5000 + pick(0, 40), pick(1, 60), pick(0, 2) ? 0 : pick(1, 5)};
    } else {
      a = entries[static_cast<size_t>(pick(0, static_cast<int>(entries.size()) - 1))];
      if (a.zone < 0) a.zone = pick(1, 6);
      if (a.net < 0) a.net = 5000 + pick(0, 40);
      if (a.node < 0) a.node = pick(1, 60);
      if (a.point < 0 || pick(0, 2) == 0) a.point = pick(0, 1) ? 0 : pick(1, 5);
    }
    if (a.zone == aka.zone && a.net == aka.net && a.node == aka.node) continue;
    out.addresses.push_back(address_text(a));
  }
  return out;
}
