// SPDX-License-Identifier: MIT
// The routing tree: both expansion passes, the downlinks and the reduction.
#include "tree.h"

#include <gtest/gtest.h>

#include <sstream>

#include "addr_context_guard.h"
#include "config.h"
#include "memory_files.h"
#include "route_loader.h"
#include "run_end.h"

namespace {

// A loaded store: configuration lines, then route file lines, then the tree.
struct TLoaded {
  TScopedAddrContext ctx;
  TConfig config;
  TNodeStore store{config.link_rules};
  TTree tree{store};
  std::ostringstream out;
  std::ostringstream err;
  TConsole console{out, err};

  TLoaded(const std::string& config_text, const std::string& routes) {
    config.link_rules.console = &console;
    TMemoryFiles files;
    files.files["tansel.cfg"] = config_text + "\nreadfile routes.rou\n";
    files.files["routes.rou"] = routes;
    read_config(files, "tansel.cfg", config, store, console);
    use_points = false;
    tree.build();
  }

  // A node's name: its node number, "All" or the full address outside zone 2 net 5020.
  std::string name(uint32_t n) const {
    if (n == NO_NODE) return "?";  // a downlink item that no attachment made
    const TAddress& a = store[n].address;
    if (a.zone == 2 && a.net == 5020 &&
        (a.point == 0 || (a.node == ALL_NUMBER && a.point == ALL_NUMBER))) {
      return number_text(a.node);
    }
    return a.to_text();
  }
  std::string attachments() const {
    std::string text;
    for (const TAttachment& a : tree.attachments()) {
      if (!text.empty()) text += ' ';
      text += name(a.parent) + ">" + name(a.child) + "@" + std::to_string(store[a.child].distance);
    }
    return text;
  }
  std::string list(const TNodeList& list, const TItemPool& pool) const {
    std::string text;
    for (uint32_t i = list.head; i != NO_ITEM; i = pool[i].next) {
      if (!text.empty()) text += ' ';
      text += name(pool[i].node);
    }
    return text;
  }
  // Every non-empty list as "node: items", in creation order.
  std::string lists(bool downlinks) const {
    std::string text;
    for (uint32_t n = 0; n < store.size(); ++n) {
      const TNodeList& l = downlinks ? store[n].downlink_list : store[n].link_list;
      if (l.empty()) continue;
      if (!text.empty()) text += "; ";
      text += name(n) + ": " + list(l, downlinks ? store.downlinks : store.links);
    }
    return text;
  }
};

TEST(Tree, WorkedExample) {
  // M = 50, links A = 1 and B = 2; A routes X = 11 and Y = 12, X routes Z = 13,
  // A2 = 3 routes W = 31; "aka A A2".
  TLoaded t("mainaka 2:5020/50\nlinks 1 2\naka 1 3\n", "1 11 12\n11 13\n3 31\n");
  EXPECT_EQ("50>50@0 50>1@1 50>2@1 1>11@2 1>12@2 1>3@2 3>31@3 11>13@3", t.attachments());
  EXPECT_EQ(4, t.tree.max_level);
  EXPECT_EQ(8u, t.tree.used_links);
  EXPECT_EQ("50: 1 2; 1: 11 12 3; 3: 31; 11: 13", t.lists(true));
  reduce_tree(t.store, true);
  EXPECT_EQ("50: 1 2; 1: 11 12 3 13 31", t.lists(false));
  EXPECT_EQ("", t.lists(true));
}

struct TTreeCase {
  const char* name;
  const char* config;
  const char* routes;
  const char* want_attachments;
  int want_max_level;
  const char* want_reduced;  // the link lists after reduce_tree with minimize on
};

constexpr TTreeCase TREE_CASES[] = {
    {"only the main address", "mainaka 2:5020/50\n", "", "50>50@0", 1, ""},
    {"first parent wins, list order breaks ties", "mainaka 2:5020/50\nlinks 1 2\n",
     "2 12 11\n1 11\n12 11\n", "50>50@0 50>1@1 50>2@1 1>11@2 2>12@2", 3, "50: 1 2; 1: 11; 2: 12"},
    {"cycles and self routes end", "mainaka 2:5020/50\nlinks 1\n", "1 1 2 50\n2 1 2\n",
     "50>50@0 50>1@1 1>2@2", 3, "50: 1; 1: 2"},
    {"an attached alias is not attached again", "mainaka 2:5020/50\nlinks 1 2\naka 2 1\n", "",
     "50>50@0 50>1@1 50>2@1", 2, "50: 1 2"},
    {"aliases of aliases go one level deeper each",
     "mainaka 2:5020/50\nlinks 1\naka 1 2\naka 2 3\naka 3 1\n", "3 31\n",
     "50>50@0 50>1@1 1>2@2 2>3@3 3>31@4", 5, "50: 1; 1: 2 3 31"},
    {"the root's alias is its child", "mainaka 2:5020/50\naka 50 7\n", "7 71\n",
     "50>50@0 50>7@1 7>71@2", 3, "50: 7; 7: 71"},
    // The second pass: every node of the net, in creation order, at the wildcard's level;
    // their own targets at the same level.
    {"an All node pulls in its net", "mainaka 2:5020/50\nlinks 1\n",
     "1 2:5020/All\n5 6\n6 7\n2:5030/1 2:5030/2\n9\n",
     "50>50@0 50>1@1 1>All@2 All>5@3 5>6@3 6>7@3 All>9@3", 4, "50: 1; 1: All"},
    // 2:5020/-1 has node All but keeps point 0: a second "All" node of the net.
    {"two All nodes of one net", "mainaka 2:5020/50\nlinks 1 2\n",
     "1 2:5020/All\n2 2:5020/-1\n2:5020/-1 7\n8 9\n",
     "50>50@0 50>1@1 50>2@1 1>All@2 2>All@2 All>7@3 All>8@3 8>9@3", 4, "50: 1 2; 1: All; 2: All"},
    {"a point wildcard pulls in nothing", "mainaka 2:5020/50\nlinks 1\n",
     "1 2:5020/5.All\n2:5020/6 7\n", "50>50@0 50>1@1 1>2:5020/5.All@2", 3,
     "50: 1; 1: 2:5020/5.All"},
    {"a zone of All matches only zone All", "mainaka 2:5020/50\nlinks 1\n",
     "1 All:5020/All\n2:5020/6\nAll:5020/7\n",
     "50>50@0 50>1@1 1>All:5020/All.All@2 "
     "All:5020/All.All>All:5020/7.0@3",
     3, "50: 1; 1: All:5020/All.All All:5020/7.0"},
};

TEST(Tree, ExpansionAndReduction) {
  for (const TTreeCase& c : TREE_CASES) {
    SCOPED_TRACE(c.name);
    TLoaded t(c.config, c.routes);
    // Names with points on: shown with use_points on while loaded addresses are kept.
    use_points = true;
    EXPECT_EQ(c.want_attachments, t.attachments());
    EXPECT_EQ(c.want_max_level, t.tree.max_level);
    // Every attachment counted made its downlink item, and no item was made uncounted.
    EXPECT_EQ(t.tree.attachments().size(), t.tree.used_links);
    use_points = false;
    reduce_tree(t.store, true);
    use_points = true;
    EXPECT_EQ(c.want_reduced, t.lists(false));
  }
}

TEST(FlattenSubtree, BreadthFirstAndEmptiesTheDescendants) {
  TLoaded t("mainaka 2:5020/50\nlinks 1\n", "1 2 3\n2 4 5\n3 6\n4 7\n6 8\n");
  EXPECT_EQ("50: 1; 1: 2 3; 2: 4 5; 3: 6; 4: 7; 6: 8", t.lists(true));
  flatten_subtree(t.store, 1);
  EXPECT_EQ("50: 1; 1: 2 3 4 5 6 7 8", t.lists(true));
}

struct TCoverCase {
  const char* routes;  // through the one direct link 1
  bool minimize;
  const char* want;  // what the link's list holds after the reduction
};

constexpr TCoverCase COVER_CASES[] = {
    {"1 2:5020/All 2:5020/10.0\n", true, "All"},
    {"1 2:5020/All 2:5020/10.0\n", false, "All 10"},
    {"1 10 2:5020/All\n", true, "All"},
    {"1 10 2:5020/All\n", false, "All 10"},
    // A point wildcard covers every plain address of its zone and net.
    {"1 10 2:5020/11.All 2:5030/1.0 2:5020/12.0\n", true, "2:5020/11.All 2:5030/1.0"},
    {"1 10 2:5020/11.All 2:5030/1.0 2:5020/12.0\n", false, "2:5020/11.All 10 2:5030/1.0 12"},
    // Wildcards are never left out; other zones are not covered.
    {"1 2:5020/All 2:5020/3.All 3:5020/4.0\n", true, "All 2:5020/3.All 3:5020/4.0"},
};

TEST(RebuildLinks, WildcardsFirstAndCoverByZoneAndNet) {
  for (const TCoverCase& c : COVER_CASES) {
    SCOPED_TRACE(c.routes);
    TLoaded t("mainaka 2:5020/50\nlinks 1\n", c.routes);
    reduce_tree(t.store, c.minimize);
    use_points = true;
    EXPECT_EQ(c.want, t.list(t.store[1].link_list, t.store.links));
  }
}

TEST(Tree, DeepAliasChainNeedsNoRecursion) {
  // 100,000 aliases, each one level below the one before.
  std::string config = "mainaka 2:5020/50\nlinks 1\n";
  for (int i = 1; i < 100000; ++i) {
    config += "aka 2:1/" + std::to_string(i) + " 2:1/" + std::to_string(i + 1) + "\n";
  }
  config += "aka 1 2:1/1\n";
  TLoaded t(config, "");
  EXPECT_EQ(100002u, t.tree.used_links);
  EXPECT_EQ(100002, t.tree.max_level);
  reduce_tree(t.store, true);
  uint32_t written = 0;
  for (uint32_t i = t.store[1].link_list.head; i != NO_ITEM; i = t.store.links[i].next) ++written;
  EXPECT_EQ(100000u, written);
}

}  // namespace
