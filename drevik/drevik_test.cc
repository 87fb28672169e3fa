// SPDX-License-Identifier: MIT
// Whole comparator runs in-process, including running out of memory at every point.
#include "drevik.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "failing_new.h"
#include "memory_files.h"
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

TEST(DrevikRun, OpensEachFileOnceThroughItsOpener) {
  // The old file's size, which tells the table how large it grows, comes from the open
  // file: a regular file and a pipe (no size) give the same report.
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "old file through a pipe" : "old file regular");
    TMemoryFiles files;
    files.files["old.rou"] = "2:5020/1 2 3\n";
    files.files["new.rou"] = "2:5020/1 3 4\n";
    if (pipe) files.pipes.insert("old.rou");
    TToolRun got = run_tool(drevik_run, {"old.rou", "new.rou"}, files);
    EXPECT_EQ(DREVIK_CHANGES_FOUND, got.code);
    EXPECT_EQ(
        "link via 2:5020/1\tto\t2:5020/2\tdeleted\nlink via 2:5020/1\tto\t2:5020/4\tadded\n\n",
        got.out);
    EXPECT_EQ((std::vector<std::string>{"old.rou", "new.rou"}), files.opened);
  }
}

TEST(DrevikRun, OutOfMemoryAnywhereIsReportedNeverACrash) {
  TScratchDir dir;
  const std::vector<std::string> args = {dir.write("old.rou", "2:5020/1 2 3 4 5\n2:5020/6 7\n"),
                                         dir.write("new.rou", "2:5020/1 2 9\n3:1/1 2\n")};
  const TToolRun full = run_tool(drevik_run, args);
  ASSERT_EQ(1, full.code);
  walk_allocation_failures(drevik_run, args, [&](const TToolRun& got, bool ran_out) {
    if (ran_out) {
      // Trouble, never 1: a script must not take it for the day's changes.
      EXPECT_EQ(2, got.code);
      EXPECT_TRUE(got.err.ends_with("out of memory\n")) << got.err;
    } else {
      EXPECT_EQ(1, got.code);
      EXPECT_EQ(full.out, got.out);
      EXPECT_EQ(full.err, got.err);
    }
  });
}

// Standard output on a full disk or a closed pipe: either every write fails, or the
// writes are taken into a buffer and the flush that should write them fails.
class TFailingOutput : public std::streambuf {
 public:
  explicit TFailingOutput(bool writes_fail) : writes_fail_(writes_fail) {}

 protected:
  int_type overflow(int_type c) override {
    if (writes_fail_) return traits_type::eof();
    ++pending_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    if (writes_fail_) return 0;
    pending_ += n;
    return n;
  }
  int sync() override { return pending_ > 0 ? -1 : 0; }

 private:
  bool writes_fail_;
  std::streamsize pending_ = 0;
};

// A lost report is trouble (2), whether or not the files differ: 1 would pass an empty
// or cut report off as the day's changes, 0 would hide them.
TEST(DrevikRun, LostReportIsSaidOnTheErrorStreamAndEndsWithTwo) {
  TScratchDir dir;
  const std::string old_file = dir.write("old.rou", "2:5020/1 2 3\n");
  const std::string same_file = dir.write("same.rou", "2:5020/1 3 2\n");
  const std::string new_file = dir.write("new.rou", "2:5020/1 2 4\n");
  struct TCase {
    const char* name;
    bool writes_fail;
    std::string new_file;
  };
  const TCase cases[] = {
      {"writes fail, differences", true, new_file},
      {"writes fail, no difference", true, same_file},
      {"flush fails, differences", false, new_file},
      {"flush fails, no difference", false, same_file},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFailingOutput failing(c.writes_fail);
    std::ostream out(&failing);
    std::ostringstream err;
    EXPECT_EQ(2, drevik_run({old_file, c.new_file}, out, err));
    EXPECT_TRUE(err.str().ends_with("\376 Show results\n\376 Can't write report\n")) << err.str();
  }
  // A report that reaches its stream says nothing more, and 0 and 1 keep their meaning.
  const TToolRun good = run_tool(drevik_run, {old_file, new_file});
  EXPECT_EQ(1, good.code);
  EXPECT_TRUE(good.err.ends_with("\376 Show results\n")) << good.err;
  EXPECT_EQ(0, run_tool(drevik_run, {old_file, same_file}).code);
}

#if defined(__linux__) && defined(DREVIK_BINARY)
// The same through the built program, with standard output on a device that is always full.
TEST(DrevikProgram, ReportToAFullDeviceIsSaidAndEndsWithTwo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TScratchDir dir;
  const std::string old_file = dir.write("old.rou", "2:5020/1 2 3\n");
  const std::string same_file = dir.write("same.rou", "2:5020/1 3 2\n");
  const std::string new_file = dir.write("new.rou", "2:5020/1 2 4\n");
  for (const std::string& second : {new_file, same_file}) {
    SCOPED_TRACE(second);
    // Through the emulator of a cross build, where the shell could not start it alone.
    std::string command;
    command += DREVIK_EMULATOR;
    for (const std::string& part : {std::string(DREVIK_BINARY), old_file, second}) {
      command.append(" '").append(part).append("'");
    }
    command.append(" >/dev/full 2>'").append(dir.file("err")).append("'");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status));
    EXPECT_TRUE(dir.read("err").ends_with("\376 Show results\n\376 Can't write report\n"))
        << dir.read("err");
  }
}
#endif

}  // namespace
