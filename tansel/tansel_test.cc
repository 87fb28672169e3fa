// SPDX-License-Identifier: MIT
// Whole runs in-process: repeatable, and out of memory anywhere ends with its message and 200.
#include "tansel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failing_new.h"
#include "memory_files.h"
#include "scratch_dir.h"
#include "tool_run.h"

namespace {

TEST(TanselRun, RunsAgainInTheSameProcess) {
  TScratchDir dir;
  dir.write("tansel.cfg", "mainaka 2:5020/50.1\nlinks 10\nbidirlinks\nreadfile " +
                              dir.file("r.rou") + "\nwritefile " + dir.file("out.rou") + "\n");
  dir.write("r.rou", "2:5020/10 11 2:5020/All\n>12 13 14\n");
  TToolRun first = run_tool(tansel_run, {dir.file("tansel.cfg")});
  // Read before the second run, which writes to the same name.
  std::string first_file = dir.read("out.rou");
  TToolRun second = run_tool(tansel_run, {dir.file("tansel.cfg")});
  EXPECT_EQ(0, first.code);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, second.err);
  EXPECT_EQ(first_file, dir.read("out.rou"));
  // The nodes are the main address, 10, 11, All, 12, 13 and 14. The links are main to 10, 10 to 11
  // and back, 10 to All, 12 to 13, and 13 to 14 and back; the wildcard and the first pair of the
  // chain get no reverse.
  EXPECT_NE(std::string::npos, first.out.find("\376 Loaded : nodes 7, links 7\n"));
}

TEST(TanselRun, FinishesEachOutputOnlyWhenAllOfItWasWritten) {
  struct TCase {
    const char* full;  // the output whose writes fail, or none
    int code;
    std::vector<std::string> finished;
    std::string err;
  };
  // The tree file is written before the route file, which fixes the order in finished. A failure
  // of the first does not stop the second, but it still decides the exit code.
  const TCase cases[] = {
      {"", TANSEL_OK, {"out.tre", "out.rou"}, ""},
      {"out.tre", TANSEL_FILE_FAILED, {"out.rou"}, "Can`t write output file out.tre\n"},
      {"out.rou", TANSEL_FILE_FAILED, {"out.tre"}, "Can`t write output file out.rou\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.full);
    TMemoryFiles files;
    files.files["tansel.cfg"] =
        "mainaka 2:5020/50\nlinks 10\nreadfile r.rou\ntreefile out.tre\nwritefile out.rou\n";
    files.files["r.rou"] = "2:5020/10 11 12\n";
    files.full.insert(c.full);
    TToolRun got = run_tool(tansel_run, {}, files);
    EXPECT_EQ(c.code, got.code);
    EXPECT_EQ(c.finished, files.finished);
    EXPECT_EQ(c.err, got.err);
  }
}

TEST(TanselRun, OutOfMemoryAnywhereEndsWith200AndTheOperation) {
  // Every allocation of a small run fails in turn: each such run ends with exit code 200
  // and names an operation, never with a crash, and the full run is unchanged.
  TScratchDir dir;
  // The input reaches the rarer steps too: an alias, a chain line, and a wildcard that pulls in
  // 2:5021/1, which no other node links to, so the second expansion pass has work to do.
  dir.write("tansel.cfg", "mainaka 2:5020/50\nlinks 10 20\naka 10 30\nreadfile " +
                              dir.file("r.rou") + "\ntreefile " + dir.file("out.tre") +
                              "\nwritefile " + dir.file("out.rou") + "\n");
  dir.write("r.rou", "2:5020/10 11 12 2:5021/All\n>20 21 22\n2:5021/1 2\n");
  const std::vector<std::string> args = {dir.file("tansel.cfg")};
  const TToolRun full = run_tool(tansel_run, args);
  ASSERT_EQ(0, full.code);
  // Spelled out instead of taken from TANSEL_OUT_OF_MEMORY_TEXT, so a change to the message fails
  // here.
  const std::string head = "\376 Error during memory allocation in ";
  // These must match the names passed to run_operation and those the store reports; a newly named
  // operation has to be added. An allocation outside the inner operations falls to "read_config",
  // the outermost name in tansel_run.
  const std::vector<std::string> operations = {"find_node",
                                               "add_link",
                                               "T_node::add_link",
                                               "TTree::addItem",
                                               "T_node::add_downlink",
                                               "read_config",
                                               "write_tree_file",
                                               "write_route_file"};
  walk_allocation_failures(tansel_run, args, [&](const TToolRun& got, bool ran_out) {
    // With no allocation failed, the run must give the same result as the one made before the
    // walk.
    if (!ran_out) {
      EXPECT_EQ(full.code, got.code);
      EXPECT_EQ(full.out, got.out);
      EXPECT_EQ(full.err, got.err);
      return;
    }
    EXPECT_EQ(200, got.code);
    size_t at = got.err.rfind(head);
    // A failed ASSERT leaves only this callback, not the whole test.
    ASSERT_NE(std::string::npos, at) << got.err;
    std::string operation = got.err.substr(at + head.size());
    ASSERT_TRUE(operation.ends_with("\n")) << got.err;
    // The line end is removed because the list holds bare names.
    operation.pop_back();
    EXPECT_NE(operations.end(), std::find(operations.begin(), operations.end(), operation))
        << operation;
  });
}

}  // namespace
