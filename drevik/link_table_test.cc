// SPDX-License-Identifier: MIT
// The link table must give exactly what plain front-to-back scans give.
#include "link_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "addr_context_guard.h"

namespace {

TAddress addr(const char* text) {
  TAddress a;
  a.parse(text);
  return a;
}

// Files a routing as the reading of a route file does: the link's entry, then the routing.
void file_route(TLinkTable& table, const TAddress& link, TSide side, const TAddress& routed) {
  table.add_route_at(table.find_link(link), side, routed);
}

// The table's contents as text: per entry "link: -old... +new...".
std::vector<std::string> dump(const TLinkTable& table) {
  std::vector<std::string> lines;
  for (const T_link& e : table.entries()) {
    std::string line = table.address_of(e.link).to_text() + ":";
    table.visit_left(e, [&](const TRoute& r, TSide side) {
      line += (side == TSide::OLD_FILE ? " -" : " +") + TLinkTable::address_of(r).to_text();
    });
    lines.push_back(line);
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LinkTable, CancelsFirstEqualOldRoutingWithMultiplicity) {
  TScopedAddrContext ctx;
  use_points = false;
  TLinkTable t;
  file_route(t, addr("1:1/1"), TSide::OLD_FILE, addr("1:1/2"));
  file_route(t, addr("1:1/1"), TSide::OLD_FILE, addr("1:1/3"));
  file_route(t, addr("1:1/1"), TSide::OLD_FILE, addr("1:1/2"));
  file_route(t, addr("1:1/9"), TSide::OLD_FILE, addr("1:1/2"));
  file_route(t, addr("1:1/1.5"), TSide::NEW_FILE, addr("1:1/2.7"));  // points play no part
  file_route(t, addr("1:1/1"), TSide::NEW_FILE, addr("1:1/3"));
  file_route(t, addr("1:1/1"), TSide::NEW_FILE, addr("1:1/3"));
  file_route(t, addr("1:1/8"), TSide::NEW_FILE, addr("1:1/All"));
  file_route(t, addr("1:1/9"), TSide::NEW_FILE, addr("1:1/All"));
  EXPECT_EQ((Lines{"1:1/1: -1:1/2 +1:1/3", "1:1/9: -1:1/2 +1:1/All", "1:1/8: +1:1/All"}), dump(t));
}

TEST(LinkTable, PointsPlayNoPartWhateverTheSwitchSays) {
  // The comparator compares without points; its index must not follow use_points.
  for (bool points : {false, true}) {
    TScopedAddrContext ctx;
    use_points = points;
    TLinkTable t;
    file_route(t, addr("1:1/1.1"), TSide::OLD_FILE, addr("1:1/2.1"));
    file_route(t, addr("1:1/1.2"), TSide::NEW_FILE, addr("1:1/2.2"));
    use_points = false;
    EXPECT_EQ((Lines{"1:1/1:"}), dump(t)) << (points ? "points on" : "points off");
  }
}

TEST(LinkTable, DomainsAreCompared) {
  TScopedAddrContext ctx;
  use_points = false;
  TLinkTable t;
  TAddress a = addr("1:1/2"), b = addr("1:1/2");
  b.domain = intern_domain("fidonet");
  TAddress c = b;
  c.domain = intern_domain("FidoNet");
  file_route(t, addr("1:1/1"), TSide::OLD_FILE, b);
  file_route(t, addr("1:1/1"), TSide::NEW_FILE, a);
  file_route(t, addr("1:1/1"), TSide::NEW_FILE, c);
  file_route(t, addr("1:1/1"), TSide::NEW_FILE, b);
  EXPECT_EQ((Lines{"1:1/1: +1:1/2 +1:1/2@FidoNet"}), dump(t));
}

// The table as the plain scans build it, for comparison.
struct TScanModel {
  struct TEntry {
    TAddress link;
    std::vector<TAddress> lists[2];
  };
  std::vector<TEntry> entries;
  void add_route(const TAddress& link, TSide side, const TAddress& routed) {
    size_t i = 0;
    while (i < entries.size() && !same_address(entries[i].link, link)) ++i;
    if (i == entries.size()) entries.push_back(TEntry{link, {}});
    if (side == TSide::NEW_FILE) {
      auto& old = entries[i].lists[0];
      for (size_t j = 0; j < old.size(); ++j) {
        if (same_address(old[j], routed)) {
          old.erase(old.begin() + static_cast<std::ptrdiff_t>(j));
          return;
        }
      }
    }
    entries[i].lists[static_cast<int>(side)].push_back(routed);
  }
  Lines dump() const {
    Lines lines;
    for (const TEntry& e : entries) {
      std::string line = e.link.to_text() + ":";
      for (const TAddress& r : e.lists[0]) line += " -" + r.to_text();
      for (const TAddress& r : e.lists[1]) line += " +" + r.to_text();
      lines.push_back(line);
    }
    return lines;
  }
};

TEST(LinkTable, AgreesWithPlainScansOnRandomTables) {
  TScopedAddrContext ctx;
  use_points = false;
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    TLinkTable table;
    TScanModel model;
    auto pick = [&](int spread) {
      TAddress a;
      a.zone = static_cast<int32_t>(random() % 2);
      a.net = static_cast<int32_t>(random() % 2) - 1;  // -1 (All) or 0
      a.node = static_cast<int32_t>(random() % spread);
      a.point = static_cast<int32_t>(random() % 3);
      return a;
    };
    for (TSide side : {TSide::OLD_FILE, TSide::NEW_FILE}) {
      for (int i = 0; i < 3000; ++i) {
        TAddress link = pick(5), routed = pick(12);
        file_route(table, link, side, routed);
        model.add_route(link, side, routed);
      }
    }
    ASSERT_EQ(model.dump(), dump(table)) << "round " << round;
  }
}

TEST(LinkTable, AgreesWithPlainScansAtTheEdgesOfItsKeys) {
  // Zones and nets around the 16 bits that a key gives them, nodes at the ends of their
  // range, and domains: the addresses that do not fit into a key take another way.
  const int32_t numbers[] = {-1, 0, 1, 2, 65533, 65534, 65535, 65536, 2147483647, -2147483647 - 1,
                             -2};
  const TDomain domains[] = {NO_DOMAIN, intern_domain("fidonet"), intern_domain("FidoNet")};
  TScopedAddrContext ctx;
  use_points = false;
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    TLinkTable table;
    TScanModel model;
    auto pick = [&] {
      TAddress a;
      a.zone = numbers[random() % std::size(numbers)];
      a.net = numbers[random() % std::size(numbers)];
      a.node = numbers[random() % std::size(numbers)];
      a.point = 0;
      a.domain = random() % 4 == 0 ? domains[random() % std::size(domains)] : NO_DOMAIN;
      return a;
    };
    for (TSide side : {TSide::OLD_FILE, TSide::NEW_FILE}) {
      for (int i = 0; i < 2000; ++i) {
        // Few links, so that links and routings repeat.
        TAddress link = pick(), routed = pick();
        link.node = static_cast<int32_t>(random() % 3);
        file_route(table, link, side, routed);
        model.add_route(link, side, routed);
      }
    }
    ASSERT_EQ(model.dump(), dump(table)) << "round " << round;
  }
}

TEST(LinkTable, IndexesOverRoutingsFarApart) {
  // A link whose routings stand more than 65535 places apart, and one with more than
  // 65535 addresses: their indexes no longer fit into 16 bits a slot.
  TScopedAddrContext ctx;
  use_points = false;
  TLinkTable table;
  TScanModel model;
  auto add = [&](const char* link, TSide side, int zone, int net, int node) {
    TAddress routed = addr("1:1/1");
    routed.zone = zone;
    routed.net = net;
    routed.node = node;
    file_route(table, addr(link), side, routed);
    model.add_route(addr(link), side, routed);
  };
  for (int i = 0; i < 10; ++i) add("1:1/1", TSide::OLD_FILE, 2, 2, i);
  for (int i = 0; i < 70000; ++i) add("1:1/2", TSide::OLD_FILE, 3, 3, i);
  for (int i = 10; i < 20; ++i) add("1:1/1", TSide::OLD_FILE, 2, 2, i);
  add("1:1/1", TSide::OLD_FILE, 2, 2, 0);
  add("1:1/2", TSide::OLD_FILE, 3, 3, 5);
  for (int node : {0, 0, 0, 15, 99}) add("1:1/1", TSide::NEW_FILE, 2, 2, node);
  for (int node : {69999, 0, 5, 5, 5, 70000}) add("1:1/2", TSide::NEW_FILE, 3, 3, node);
  ASSERT_EQ(model.dump(), dump(table));
}

}  // namespace
