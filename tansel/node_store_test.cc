// SPDX-License-Identifier: MIT
// The node store: find_node and the rules of add_link, in their order.
#include "node_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "addr_context_guard.h"

namespace {

// Nothing here checks that the text parsed, so callers should pass only well-formed addresses.
TAddress parsed(const char* text) {
  TAddress address;
  address.parse(text);
  return address;
}

TEST(FindNode, OneNodePerAddressInCreationOrder) {
  TScopedAddrContext ctx(2, 5020, 50, 0);
  TLinkRules rules;
  TNodeStore store(rules);
  const char* texts[] = {"2:5020/50", "2:5020/10", "2:5020/10.1", "2:5020/All",
                         "2:5020/10", "3:5020/10", "2:5020/10.1", "2:5020/50.0"};
  // Eight lookups make five nodes. The repeats of "2:5020/10" and "2:5020/10.1" give back 1 and 2,
  // and "2:5020/50.0" gives back 0 because an address without a point has point 0 here.
  // "3:5020/10" differs only in its zone and still becomes node 4.
  std::vector<uint32_t> got;
  for (const char* t : texts) got.push_back(store.find_node(parsed(t)));
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 1, 4, 2, 0}), got);
  EXPECT_EQ(5u, store.node_count);
  EXPECT_EQ("2:5020/10.1", store[2].address.to_text());
}

TEST(FindNode, ManyAddressesKeepTheirNodes) {
  // Crosses several growths of the index.
  TScopedAddrContext ctx;
  TLinkRules rules;
  TNodeStore store(rules);
  for (int round = 0; round < 2; ++round) {
    // Zone and net together give back i (4999 becomes zone 1, net 714), so each address opens a
    // net group of its own. It is therefore the group index that grows, by doubling from 64 slots.
    for (int32_t i = 0; i < 5000; ++i) {
      TAddress a;
      a.zone = i % 7;
      a.net = i / 7;
      a.node = i % 3 - 1;
      a.point = i % 2;
      // Indexes follow creation order, so round one must return i for a new node; round two must
      // find that same node after all the growth.
      ASSERT_EQ(static_cast<uint32_t>(i), store.find_node(a));
    }
  }
  EXPECT_EQ(5000u, store.node_count);
}

struct TAddLinkCase {
  const char* name;
  bool strict;
  bool nothub;     // the link node carries the nothub mark
  bool from_root;  // the link node is the root
  bool from_file;  // the route file flag
  const char* routed;
  bool preset;  // routed is already in the link's list
  bool want_added;
  // The value of dupe_links after the tested call; the preset call adds nothing to it.
  uint32_t want_dupes;
  const char* want_out;
};

// Rows that meet two rules at once pin down which one wins. A nothub link that already holds the
// node wants 0 duplicates, since the mark is tested first, and a wildcard under strict links wants
// no message.
constexpr TAddLinkCase ADD_LINK_CASES[] = {
    {"root never links a wildcard", false, false, true, false, "2:5020/All", false, false, 0, ""},
    {"wildcard first, even strict", true, false, true, true, "2:5020/10.All", false, false, 0, ""},
    {"strict checks an unknown link", true, false, true, true, "2:5020/11", false, false, 0,
     "  Link with 2:5020/11.0 not defined in tansel.cfg\n"},
    {"strict accepts a known link", true, false, true, true, "2:5020/11", true, false, 0, ""},
    {"strict leaves links lines alone", true, false, true, false, "2:5020/11", false, true, 0, ""},
    {"nothub adds nothing", false, true, false, true, "2:5020/11", false, false, 0, ""},
    {"nothub before the dupe test", false, true, false, true, "2:5020/11", true, false, 0, ""},
    {"duplicate counted", false, false, false, true, "2:5020/11", true, false, 1, ""},
    {"plain add", false, false, false, true, "2:5020/11", false, true, 0, ""},
    {"strict only for the root", true, false, false, true, "2:5020/11", false, true, 0, ""},
};

TEST(AddLink, RulesInTheirOrder) {
  for (const TAddLinkCase& c : ADD_LINK_CASES) {
    SCOPED_TRACE(c.name);
    TScopedAddrContext ctx(2, 5020, 50, 0);
    std::ostringstream out, err;
    TConsole console{out, err};
    TLinkRules rules;
    // The strict-links message is written through this pointer, which is null by default.
    rules.console = &console;
    TNodeStore store(rules);
    // The root is whichever node is created first, so this lookup has to come before the others.
    uint32_t root = store.find_node(parsed("2:5020/50"));
    uint32_t hub = store.find_node(parsed("2:5020/20"));
    uint32_t link = c.from_root ? root : hub;
    uint32_t routed = store.find_node(parsed(c.routed));
    // Done before the nothub mark is set, because a marked link would refuse the preset too.
    if (c.preset) {
      ASSERT_TRUE(store.add_link(link, routed, false));
    }
    uint32_t links_before = store.link_count;
    // The store keeps a reference to rules, so a change made here applies to the store already
    // built.
    rules.strict_links = c.strict;
    store[link].nothub_mark = c.nothub;
    EXPECT_EQ(c.want_added, store.add_link(link, routed, c.from_file));
    EXPECT_EQ(c.want_dupes, store.dupe_links);
    EXPECT_EQ(links_before + (c.want_added ? 1 : 0), store.link_count);
    EXPECT_EQ(c.want_out, out.str());
    EXPECT_EQ(c.want_added || c.preset, store.has_link(link, routed));
  }
}

TEST(HasLink, TheSameNodeNotAnEqualAddress) {
  TScopedAddrContext ctx(2, 5020, 50, 0);
  TLinkRules rules;
  TNodeStore store(rules);
  uint32_t a = store.find_node(parsed("2:5020/1"));
  uint32_t b = store.find_node(parsed("2:5020/2"));
  // Differs from b only in its point, which is enough to make it a separate node.
  uint32_t b_point = store.find_node(parsed("2:5020/2.1"));
  ASSERT_TRUE(store.add_link(a, b, true));
  EXPECT_TRUE(store.has_link(a, b));
  EXPECT_FALSE(store.has_link(a, b_point));
  EXPECT_FALSE(store.has_link(b, a));
  // The list keeps the order the items were first added.
  EXPECT_TRUE(store.add_link(a, b_point, true));
  // The refused duplicate must neither move b nor add it again.
  EXPECT_FALSE(store.add_link(a, b, true));
  std::vector<uint32_t> list;
  for (uint32_t i = store[a].link_list.head; i != NO_ITEM; i = store.links[i].next) {
    list.push_back(store.links[i].node);
  }
  EXPECT_EQ((std::vector<uint32_t>{b, b_point}), list);
}

TEST(AddLink, DuplicatesFoundInListsOfAnyLength) {
  // Short lists are searched, long ones have their own table, which grows.
  TScopedAddrContext ctx(2, 5020, 50, 0);
  TLinkRules rules;
  TNodeStore store(rules);
  uint32_t hub = store.find_node(parsed("2:5020/1"));
  std::vector<uint32_t> routed;
  for (int i = 0; i < 3000; ++i) {
    TAddress a;
    a.node = 100 + i;
    routed.push_back(store.find_node(a));
  }
  // The rounds share one list: at length 8 the first loop meets one old entry and adds seven.
  // Those repeats count as duplicates too, so dupes is read only after that loop.
  for (int length : {1, 8, 9, 64, 3000}) {
    SCOPED_TRACE(length);
    for (int i = 0; i < length; ++i) store.add_link(hub, routed[i], true);
    uint32_t dupes = store.dupe_links;
    for (int i = 0; i < length; ++i) EXPECT_FALSE(store.add_link(hub, routed[i], true));
    EXPECT_EQ(dupes + static_cast<uint32_t>(length), store.dupe_links);
    // At 3000 there is no next entry in routed to probe.
    if (length < 3000) {
      EXPECT_FALSE(store.has_link(hub, routed[length]));
    }
  }
  EXPECT_EQ(3000u, store.link_count);
  uint32_t at = 0;
  for (uint32_t i = store[hub].link_list.head; i != NO_ITEM; i = store.links[i].next) {
    ASSERT_EQ(routed[at++], store.links[i].node);
  }
}

TEST(AddLink, AgreesWithPlainListsWhenNodesShareLists) {
  // Random pairs over few links and targets: most targets end up in several lists and
  // some lists grow long, so every way of the duplicate test is taken, against sets.
  TScopedAddrContext ctx(2, 5020, 50, 0);
  for (uint32_t targets : {12u, 40u, 400u}) {
    SCOPED_TRACE(targets);
    TLinkRules rules;
    TNodeStore store(rules);
    std::vector<uint32_t> nodes;
    // Six extra nodes: the root at index 0 and the links at 1 to 5.
    for (uint32_t i = 0; i < 6 + targets; ++i) {
      TAddress a;
      a.node = static_cast<int32_t>(1 + i);
      nodes.push_back(store.find_node(a));
    }
    // Indexed by node index, which works because a fresh store numbers its nodes from 0 without
    // gaps.
    std::vector<std::vector<uint32_t>> want(nodes.size());
    // A fixed seed per size repeats the same pairs on every run, so the step printed on failure
    // can be reproduced.
    std::mt19937 random(targets);
    for (int step = 0; step < 4000; ++step) {
      // Links 1 to 5 (the root has rules of its own); a link may route another link.
      uint32_t link = nodes[1 + random() % 5];
      uint32_t routed = nodes[1 + random() % (nodes.size() - 1)];
      std::vector<uint32_t>& list = want[link];
      bool fresh = std::find(list.begin(), list.end(), routed) == list.end();
      ASSERT_EQ(fresh, store.add_link(link, routed, true)) << step;
      if (fresh) list.push_back(routed);
      // The probe may also be the root, which is never routed here and so must be in no list.
      uint32_t probe = nodes[random() % nodes.size()];
      ASSERT_EQ(std::find(list.begin(), list.end(), probe) != list.end(),
                store.has_link(link, probe));
    }
    // Covers nodes that were never a link as well; their lists must have stayed empty.
    for (uint32_t n : nodes) {
      std::vector<uint32_t> got;
      for (uint32_t i = store[n].link_list.head; i != NO_ITEM; i = store.links[i].next) {
        got.push_back(store.links[i].node);
      }
      EXPECT_EQ(want[n], got);
    }
  }
}

}  // namespace
