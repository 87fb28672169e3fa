// Whole comparator runs in-process, including running out of memory at every point.
#include "drevik.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_new.h"
#include "scratch_dir.h"
#include "tool_run.h"

namespace {

TEST(DrevikRun, RunsTwiceInOneProcessWithTheSameResult) {
  TScratchDir dir;
  std::string old_file = dir.write("old.rou", "2:5020/1 2 3\n");
  std::string new_file = dir.write("new.rou", "4 5\n");  // link 2:5020/4 from the old file's link
  TToolRun first = run_tool(drevik_run, {old_file, new_file});
  ASSERT_EQ(1, first.code);
  EXPECT_EQ(
      "link via 2:5020/1\tto\t2:5020/2\tdeleted\n"
      "link via 2:5020/1\tto\t2:5020/3\tdeleted\n"
      "link via 2:5020/4\tto\t2:5020/5\tadded\n\n",
      first.out);
  TToolRun second = run_tool(drevik_run, {old_file, new_file});
  ASSERT_EQ(1, second.code);
  EXPECT_EQ(first.out, second.out);
}

TEST(DrevikRun, OutOfMemoryAnywhereIsReportedNeverACrash) {
  TScratchDir dir;
  const std::vector<std::string> args = {dir.write("old.rou", "2:5020/1 2 3 4 5\n2:5020/6 7\n"),
                                         dir.write("new.rou", "2:5020/1 2 9\n3:1/1 2\n")};
  const TToolRun full = run_tool(drevik_run, args);
  ASSERT_EQ(1, full.code);
  walk_allocation_failures(drevik_run, args, [&](const TToolRun& got, bool ran_out) {
    EXPECT_EQ(1, got.code);
    if (ran_out) {
      EXPECT_TRUE(got.err.ends_with("out of memory\n")) << got.err;
    } else {
      EXPECT_EQ(full.out, got.out);
      EXPECT_EQ(full.err, got.err);
    }
  });
}

}  // namespace
