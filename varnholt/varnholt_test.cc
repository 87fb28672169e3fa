// SPDX-License-Identifier: MIT
// Whole runs of varnholt in-process: the progress display on a large nodelist, and the
// real nodelists of the shared data folder (skipped when it is absent), checked against
// the counts their description gives.
#include "varnholt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory_files.h"
#include "pipe_feeder.h"
#include "scratch_dir.h"
#include "tool_run.h"
#include "varnholt_banner.h"

namespace {

namespace fs = std::filesystem;

TToolRun run(const std::vector<std::string>& args) { return run_tool(varnholt_run, args); }

TEST(Run, ShowsEveryPercentOnceForNodelistOver21Megabytes) {
  // 100 x bytes read passes 2^31 beyond 21 MB: the percentage must still be right.
  TMemoryFiles files;
  std::string& nodelist = files.files["NODELIST.001"];
  std::string comments;
  for (int i = 0; i < 1000; ++i) comments += ";S " + std::string(93, 'c') + "\r\n";
  for (int i = 0; i < 250; ++i) nodelist += comments;  // 25,000,000 bytes
  nodelist += "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n\x1A";
  TToolRun got = run_tool(varnholt_run, {"-omap.rou", "NODELIST.001", "2:5005"}, files);
  EXPECT_EQ(VARNHOLT_OK, got.code);
  std::string want = VARNHOLT_BANNER +
                     "Added mask +2:5005\nProcessing nodelist: NODELIST.001\n"
                     "Writing output map to: map.rou\n";
  for (int percent = 1; percent <= 100; ++percent) want += std::to_string(percent) + "%\r";
  want += "Done.\n";
  EXPECT_EQ(want, got.err);
  EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/101\r\n", files.files["map.rou"]);
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, files.finished);
}

TEST(Run, FinishesTheMapFileOnlyWhenAllOfItWasWritten) {
  const std::string list = "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n";
  struct TCase {
    const char* name;
    std::string output;  // the -o file
    bool full;           // its writes fail
    int code;
    std::string err_end;
  };
  const TCase cases[] = {
      {"written", "map.rou", false, VARNHOLT_OK, "Done.\n"},
      {"full disk", "map.rou", true, VARNHOLT_FATAL, "Can't write map.rou\n"},
      // Writing the map over the nodelist would destroy the input being read.
      {"the nodelist itself", "NODELIST.001", false, VARNHOLT_FATAL, "Can't create NODELIST.001\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryFiles files;
    files.files["NODELIST.001"] = list;
    if (c.full) files.full.insert(c.output);
    TToolRun got = run_tool(varnholt_run, {"-o" + c.output, "NODELIST.001", "2:5005"}, files);
    EXPECT_EQ(c.code, got.code);
    EXPECT_TRUE(got.err.ends_with(c.err_end)) << got.err;
    EXPECT_EQ(c.code == VARNHOLT_OK, files.finished == std::vector<std::string>{c.output});
    EXPECT_EQ(list, files.files["NODELIST.001"]);
  }
}

TEST(Run, ReadsPipeToItsEndWithoutProgress) {
  TScratchDir dir;
  std::string list;
  for (int i = 0; i < 2000; ++i) list += ";S " + std::string(60, 'c') + "\r\n";  // 3 blocks
  list += "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n\x1A";
  TPipeFeeder pipe(list);
  std::string map = dir.file("map.rou");
  TToolRun got = run({"-o" + map, pipe.path(), "2:5005"});
  EXPECT_EQ(0, got.code);
  EXPECT_EQ(VARNHOLT_BANNER + "Added mask +2:5005\nProcessing nodelist: " + pipe.path() +
                "\nWriting output map to: " + map + "\nDone.\n",
            got.err);
  EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/101\r\n", dir.read("map.rou"));
}

TEST(Run, RefusesOutputThatIsTheNodelistWhateverItsName) {
  // The file is known by what the system says of the open files, not by its name: a hard
  // link is the nodelist under another name, while a copy of it beside it is not.
  const std::string list = "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n";
  struct TCase {
    const char* output;
    bool refused;
  };
  for (const TCase& c :
       {TCase{"NODELIST.001", true}, TCase{"LINK.001", true}, TCase{"COPY.001", false}}) {
    SCOPED_TRACE(c.output);
    TScratchDir dir;
    std::string nodelist = dir.write("NODELIST.001", list);
    fs::create_hard_link(nodelist, dir.file("LINK.001"));
    dir.write("COPY.001", list);
    TToolRun got = run({"-q", "-o" + dir.file(c.output), nodelist, "2:5005"});
    EXPECT_EQ(list, dir.read("NODELIST.001"));
    if (c.refused) {
      EXPECT_EQ(8, got.code);
      EXPECT_EQ(VARNHOLT_BANNER + "Can't create " + dir.file(c.output) + "\n", got.err);
    } else {
      EXPECT_EQ(0, got.code);
      EXPECT_EQ(VARNHOLT_BANNER, got.err);
      EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/101\r\n", dir.read(c.output));
    }
  }
}

struct TRealList {
  const char* file;
  int hosts;        // Host lines: with -0 each selected net gets one "All" entry
  int hub_entries;  // nodes listed under a hub
};
constexpr TRealList REAL_LISTS[] = {
    {"NODELIST.122", 211, 1101},
    {"Z2DAILY.067", 157, 246},
    {"TQWNET.233", 3, 159},
};

TEST(RealNodelists, WriteOneEntryPerHubNodeAndOneHostLinePerNet) {
  const fs::path folder = fs::path(VARNHOLT_SHARED_DATA) / "nodelists";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared nodelists";
  for (const TRealList& list : REAL_LISTS) {
    SCOPED_TRACE(list.file);
    TToolRun got = run({"-q", "-0", (folder / list.file).string(), "all:all"});
    ASSERT_EQ(0, got.code);
    EXPECT_EQ(VARNHOLT_BANNER, got.err);
    int comments = 0, host_lines = 0, entries = 0;
    std::istringstream map(got.out);
    for (std::string line; std::getline(map, line);) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ('\r', line.back());
      line.pop_back();
      ASSERT_LE(line.size(), 80u);
      if (line[0] == ';') {
        ++comments;
        continue;
      }
      std::istringstream words(line.substr(12));
      for (std::string address; words >> address;) {
        if (address.size() >= 4 && address.compare(address.size() - 4, 4, "/All") == 0) {
          ++host_lines;
        } else {
          ++entries;
        }
      }
    }
    EXPECT_EQ(list.hosts, comments);
    EXPECT_EQ(list.hosts, host_lines);
    EXPECT_EQ(list.hub_entries, entries);
  }
}

TEST(RealNodelists, RefusesLineFeedOnlyList) {
  const fs::path file = fs::path(VARNHOLT_SHARED_DATA) / "nodelists" / "NODELIST.122.lf.txt";
  if (!fs::exists(file)) GTEST_SKIP() << "no shared nodelists";
  TToolRun got = run({"-q", file.string(), "all:all"});
  EXPECT_EQ(8, got.code);
  EXPECT_EQ(VARNHOLT_BANNER + "Nodelist processing error #-6\n\n", got.err);
  EXPECT_EQ("", got.out);
}

}  // namespace
