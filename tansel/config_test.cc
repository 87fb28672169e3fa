// SPDX-License-Identifier: MIT
// Configuration lines: keywords, how addr_context moves, and the refused lines.
#include "config.h"

#include <gtest/gtest.h>

#include <sstream>

#include "addr_context_guard.h"
#include "memory_files.h"
#include "run_end.h"

namespace {

// The store in one line: each node with its marks, its alias and its link list.
std::string describe(const TNodeStore& store) {
  std::string text;
  for (uint32_t n = 0; n < store.size(); ++n) {
    const T_node& node = store[n];
    if (!text.empty()) text += ' ';
    text += node.address.to_text();
    if (node.nothub_mark) text += '!';
    if (store.alias(n) != NO_NODE) text += ">" + store[store.alias(n)].address.to_text();
    if (!node.link_list.empty()) {
      text += '{';
      for (uint32_t i = node.link_list.head; i != NO_ITEM; i = store.links[i].next) {
        if (text.back() != '{') text += ',';
        text += store[store.links[i].node].address.to_text();
      }
      text += '}';
    }
  }
  return text;
}

struct TConfigRun {
  TConfig config;
  TNodeStore store{config.link_rules};
  std::ostringstream out;
  std::ostringstream err;
  TConsole console{out, err};
  int code = 0;  // the exit code of a run ended by the configuration

  explicit TConfigRun(const std::string& text) {
    config.link_rules.console = &console;
    TMemoryFiles files;
    files.files["tansel.cfg"] = text;
    try {
      read_config(files, "tansel.cfg", config, store, console);
    } catch (const TRunEnd& end) {
      code = end.code;
    }
  }
};

struct TConfigCase {
  const char* text;
  const char* want;
};

constexpr TConfigCase CONFIG_CASES[] = {
    // Each address of a line reads from the one before it; the line ends at main_aka.
    {"mainaka 2:5020/50\nlinks 2:5020/10 11 5030/1 2\nlinks 3\n",
     "2:5020/50.0{2:5020/10.0,2:5020/11.0,2:5030/1.0,2:5030/2.0,2:5020/3.0} 2:5020/10.0 "
     "2:5020/11.0 2:5030/1.0 2:5030/2.0 2:5020/3.0"},
    {"mainaka 2:5020/50\nnothub 10 5030/1 2\nlinks 2\n",
     "2:5020/50.0{2:5020/2.0} 2:5020/10.0! 2:5030/1.0! 2:5030/2.0! 2:5020/2.0"},
    // The destination takes missing parts from the source, kept parts from before.
    {"mainaka 2:5020/50\naka 2:5030/1 5\n", "2:5020/50.0 2:5030/1.0>2:5020/5.0 2:5020/5.0"},
    {"mainaka 2:5020/50.3\naka 2:5030/1 6/5\n", "2:5020/50.3 2:5030/1.3>2:6/5.3 2:6/5.3"},
    {"mainaka 2:5020/50\naka 10.4 20\n", "2:5020/50.0 2:5020/10.4>2:5020/20.0 2:5020/20.0"},
    {"mainaka 2:5020/50\naka 10 All\n", "2:5020/50.0 2:5020/10.0>All:All/All.0 All:All/All.0"},
    {"mainaka 2:5020/50\naka 10 20\naka 10 30\n",
     "2:5020/50.0 2:5020/10.0>2:5020/30.0 2:5020/20.0 2:5020/30.0"},
    // A later main address is read over the earlier one; the root stays the first node.
    {"mainaka 2:5020/50.7\nmainaka 3:100/1\nlinks 2\n",
     "2:5020/50.7{3:100/2.7} 3:100/1.7 3:100/2.7"},
    {"mainaka 2:5020/50\nlinks\nlinks 2:5020/All 10.All\n",
     "2:5020/50.0 2:5020/All.All 2:5020/10.All"},
    {"; comment\n\n \t \nMainAka 1:2/3\n  LINKS 4\n;links 5\n", "1:2/3.0{1:2/4.0} 1:2/4.0"},
};

TEST(ReadConfig, AddressesAndContext) {
  for (const TConfigCase& c : CONFIG_CASES) {
    SCOPED_TRACE(c.text);
    TScopedAddrContext ctx;
    TConfigRun run(c.text);
    EXPECT_EQ(0, run.code);
    EXPECT_EQ("", run.err.str());
    EXPECT_EQ(c.want, describe(run.store));
    EXPECT_TRUE(same_address(run.config.main_aka, [] {
      TAddress a;  // addr_context is back at the main address
      return a;
    }()));
  }
}

TEST(ReadConfig, SwitchesAndFileNames) {
  TScopedAddrContext ctx;
  TConfigRun run(
      "BIDIRLINKS\nnoMinimize x\nstrictlinks\nwritefile a.rou b\ntreefile t\ntreefile\n");
  EXPECT_TRUE(run.config.link_rules.bidir_links);
  EXPECT_TRUE(run.config.link_rules.strict_links);
  EXPECT_FALSE(run.config.minimize);
  EXPECT_EQ("a.rou", run.config.write_file_name);
  EXPECT_EQ("", run.config.tree_file_name);
  EXPECT_FALSE(run.config.main_aka_configured);
}

struct TRefusedCase {
  const char* text;
  int want_code;
  const char* want_err;
  uint32_t want_nodes;
};

constexpr TRefusedCase REFUSED_CASES[] = {
    {"links 1\nmainaka 1:1/1\n", 1, "Main AKA not configured\n", 0},
    {"nothub\n", 1, "Main AKA not configured\n", 0},
    {"aka\n", 1, "Main AKA not configured\n", 0},
    {"mainaka \t\n", 1, "Error in main AKA\n", 0},
    {"mainaka 1:1/1\naka\naka 1:1/2\nlinks 3\n", 0,
     "error in AKA source address token : \nerror in AKA dest address token : \n", 2},
    {"mainaka 1:1/1\nfoo bar\nlinksx 2\nmain\xFE"
     "aka 3\n",
     0,
     " Undefined keyword foo\n Undefined keyword linksx\n Undefined keyword main\xFE"
     "aka\n",
     1},
    {"mainaka 1:1/1\nreadfile\nlinks 2\n", 2, "Error, can`t open file \n", 1},
    {"mainaka 1:1/1\nreadfile /\n", 2, "Error, can`t open file /\n", 1},
};

TEST(ReadConfig, RefusedLines) {
  for (const TRefusedCase& c : REFUSED_CASES) {
    SCOPED_TRACE(c.text);
    TScopedAddrContext ctx;
    TConfigRun run(c.text);
    EXPECT_EQ(c.want_code, run.code);
    EXPECT_EQ(c.want_err, run.err.str());
    EXPECT_EQ(c.want_nodes, run.store.node_count);
  }
}

TEST(ReadConfig, AkaShortLineLeavesContext) {
  // After the refused line the next line still starts from the main address.
  TScopedAddrContext ctx;
  TConfigRun run("mainaka 2:5020/50\naka 3:1/1\nlinks 7\n");
  EXPECT_EQ("2:5020/50.0{2:5020/7.0} 2:5020/7.0", describe(run.store));
}

TEST(ConfigPath, OneArgumentOrTheDefault) {
  EXPECT_EQ("tansel.cfg", config_path({}));
  EXPECT_EQ("my.cfg", config_path({"my.cfg"}));
  EXPECT_EQ("tansel.cfg", config_path({"my.cfg", "other.cfg"}));
}

}  // namespace
