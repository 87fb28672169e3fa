// SPDX-License-Identifier: MIT
// Random route files for rou's tests (see route_gen.h).
#include "route_gen.h"

#include <random>

namespace {

std::string part(int n) { return n < 0 ? "All" : std::to_string(n); }

// Every part written, the point too, so that no part comes from the context.
std::string entry_text(const TGenAddress& a) {
  std::string s = part(a.zone) + ":" + part(a.net) + "/" + part(a.node);
  if (a.node >= 0 || a.point >= 0) s += "." + part(a.point);
  return s;
}

bool has_all(const TGenAddress& a) { return a.zone < 0 || a.net < 0 || a.node < 0 || a.point < 0; }

// What the text of an address reads as: a node of All makes the point All too, whatever
// follows it ("2:5020/All.3" is every point of every node of the net).
TGenAddress meaning(TGenAddress a) {
  if (a.node < 0) a.point = -1;
  return a;
}

}  // namespace

std::string gen_address_text(const TGenAddress& a) {
  std::string s = part(a.zone) + ":" + part(a.net) + "/" + part(a.node);
  if (a.point != 0) s += "." + part(a.point);
  return s;
}

TGeneratedRoutes generate_routes(uint32_t seed, int address_count, const TGenOptions& options) {
  std::mt19937 random(seed);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const TGenAddress aka{2, 5020, 50, 0};
  auto is_own_node = [&aka](const TGenAddress& a) {
    return a.zone == aka.zone && a.net == aka.net && a.node == aka.node;
  };
  auto random_node = [&]() {
    TGenAddress a{pick(1, 4), 5020 + pick(0, 6), pick(1, 40), 0};
    if (is_own_node(a)) a.node = 51;
    return a;
  };
  // Entries of every shape: a node, a point, All in the node (and so the point), the net,
  // the zone, in mixed places, and everything; with own_system, now and then the own
  // address or one of its points.
  auto random_entry = [&]() {
    TGenAddress a = random_node();
    switch (pick(0, 12)) {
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
        a.point = pick(1, 4);  // read as All: the point of a node of All is All
        break;
      case 7:
        a.point = -1;  // a node and all its points, written so
        break;
      case 8:
        if (options.own_system) a = TGenAddress{aka.zone, aka.net, aka.node, pick(0, 2)};
        break;
      default:
        break;
    }
    return a;
  };

  TGeneratedRoutes out;
  const std::string domain = options.domain.empty() ? "" : "@" + options.domain;
  out.aka = gen_address_text(aka) + domain;
  std::vector<std::string> lines;
  lines.push_back(";\n; generated routes of " + out.aka + "\n;\n");
  int line_number = 3;
  // Adds a line of routed addresses: its text, and what each address means.
  auto add_line = [&](const std::string& head, const std::vector<TGenAddress>& routed,
                      const std::vector<std::string>& hops) {
    ++line_number;
    std::string line = head;
    for (size_t i = 0; i < routed.size(); ++i) {
      line += (pick(0, 3) == 0 ? "\t " : " ") + entry_text(routed[i]);
      if (!hops[i].empty())
        out.entries.push_back(TGenEntry{meaning(routed[i]), hops[i], line_number});
    }
    lines.push_back(line + "\n");
  };
  auto pick_entries = [&](int count) {
    std::vector<TGenAddress> routed;
    for (int i = 0; i < count; ++i) {
      if (!out.entries.empty() && pick(0, 9) == 0) {
        routed.push_back(
            out.entries[static_cast<size_t>(pick(0, static_cast<int>(out.entries.size()) - 1))]
                .address);
      } else {
        routed.push_back(random_entry());
      }
    }
    return routed;
  };
  // Direct links: the own address's line.
  {
    const std::vector<TGenAddress> routed = pick_entries(pick(2, 5));
    add_line(entry_text(aka), routed, std::vector<std::string>(routed.size(), "direct"));
  }
  std::vector<TGenAddress> links;
  const int line_count = pick(4, 10);
  for (int l = 0; l < line_count; ++l) {
    const int kind = pick(0, 9);
    std::vector<TGenAddress> routed = pick_entries(pick(1, 12));
    if (kind == 0) {
      // A chain line under the own address: the first goes direct, the others to it (to
      // the own address itself: direct), or nowhere when it holds All.
      const TGenAddress& first = routed[0];
      const bool first_is_own = is_own_node(first) && first.point == aka.point;
      std::vector<std::string> hops(routed.size(), has_all(first) ? ""
                                                   : first_is_own ? "direct"
                                                                  : gen_address_text(first));
      hops[0] = "direct";
      add_line(">" + entry_text(aka), routed, hops);
      continue;
    }
    // A link of its own, or one that came before (and so back on a later line).
    TGenAddress link = random_node();
    if (pick(0, 5) == 0) link.point = pick(1, 3);
    if (!links.empty() && kind <= 2) {
      link = links[static_cast<size_t>(pick(0, static_cast<int>(links.size()) - 1))];
    }
    links.push_back(link);
    // A chain line under a link sends every entry to the link.
    const bool chain = kind == 3;
    add_line((chain ? ">" : "") + entry_text(link), routed,
             std::vector<std::string>(routed.size(), gen_address_text(link)));
    if (pick(0, 6) == 0) {
      lines.emplace_back("; a comment\n\n");
      line_number += 2;
    }
  }
  if (options.all_wildcard) {
    const TGenAddress link = random_node();
    add_line(entry_text(link), {TGenAddress{-1, -1, -1, -1}}, {gen_address_text(link)});
  }
  for (const std::string& line : lines) out.file += line;

  // Addresses: most from an entry, its All parts filled in, with and without a point.
  while (static_cast<int>(out.addresses.size()) < address_count) {
    TGenAddress a;
    const int kind = pick(0, 9);
    if (kind == 0) {
      a = TGenAddress{pick(1, 6), 5000 + pick(0, 40), pick(1, 60), pick(0, 2) ? 0 : pick(1, 5)};
    } else if (kind == 1 && options.own_system) {
      a = TGenAddress{aka.zone, aka.net, aka.node, pick(0, 1) ? 0 : pick(1, 5)};
    } else {
      a = out.entries[static_cast<size_t>(pick(0, static_cast<int>(out.entries.size()) - 1))]
              .address;
      if (a.zone < 0) a.zone = pick(1, 6);
      if (a.net < 0) a.net = 5000 + pick(0, 40);
      if (a.node < 0) a.node = pick(1, 60);
      if (a.point < 0 || pick(0, 2) == 0) a.point = pick(0, 1) ? 0 : pick(1, 5);
    }
    if (is_own_node(a) && !options.own_system) continue;
    std::string text = gen_address_text(a);
    if (!domain.empty()) text += pick(0, 9) == 0 ? "@othernet" : domain;
    out.addresses.push_back(text);
  }
  return out;
}
