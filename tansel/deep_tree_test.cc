// SPDX-License-Identifier: MIT
// Deep chains run to the end: 100,000 levels, and 10,000 levels with a tree file.
#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "tansel.h"
#include "tool_run.h"

namespace {

// Each node of net 1 routes the next one; the first is the one direct link.
void write_chain(const TScratchDir& dir, int levels, bool tree_file) {
  std::string routes;
  for (int i = 1; i < levels; ++i) {
    routes += "2:1/" + std::to_string(i) + " 2:1/" + std::to_string(i + 1) + "\n";
  }
  dir.write("chain.rou", routes);
  std::string config = "mainaka 2:5020/50\nlinks 2:1/1\nreadfile " + dir.file("chain.rou") +
                       "\nwritefile " + dir.file("out.rou") + "\n";
  if (tree_file) config += "treefile " + dir.file("out.tre") + "\n";
  dir.write("tansel.cfg", config);
}

TEST(DeepChain, HundredThousandLevels) {
  TScratchDir dir;
  write_chain(dir, 100000, false);
  TToolRun r = run_tool(tansel_run, {dir.file("tansel.cfg")});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\376       max distance : 100002\n"));
  EXPECT_NE(std::string::npos, r.out.find("\376       used nodes   : 100001\n"));
  std::string file = dir.read("out.rou");
  EXPECT_NE(std::string::npos, file.find("\r\n2:1/1\t2:1/99997 2:1/99998 2:1/99999 "
                                         "2:1/100000 \r\n;\r\n; unrouted nodes\r\n;\r\n"));
}

TEST(DeepChain, TenThousandLevelsWithTreeFile) {
  TScratchDir dir;
  write_chain(dir, 10000, true);
  TToolRun r = run_tool(tansel_run, {dir.file("tansel.cfg")});
  ASSERT_EQ(0, r.code) << r.err;
  std::string tree = dir.read("out.tre");
  // Every level is the last child of its parent: three blanks more each.
  std::string last_line = std::string(size_t{3} * 10000, ' ') + "\xD4\xCD 2:1/10000 (10000)\r\n";
  ASSERT_GE(tree.size(), last_line.size());
  EXPECT_EQ(last_line, tree.substr(tree.size() - last_line.size()));
  EXPECT_EQ(0u, tree.find("2:5020/50\r\n   \xD4\xCD 2:1/1 (1)\r\n      \xD4\xCD 2:1/2 (2)\r\n"));
}

}  // namespace
