// SPDX-License-Identifier: MIT
// A nodelist of a little over 2 GB, more than a signed 32-bit file offset reaches: every
// build, 32-bit ones too, reads it whole as a file, showing every percent of the progress
// once as a 64-bit build does, and from a pipe. The file is made in a scratch folder and
// removed; without room for it the test is skipped. Label slow.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "pipe_feeder.h"
#include "scratch_dir.h"
#include "tool_run.h"
#include "varnholt.h"
#include "varnholt_banner.h"

namespace {

namespace fs = std::filesystem;

// A hub with one node before the comments and one after them, so that the map shows
// lines read on both sides of the 2 GB mark.
const std::string HEAD = "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n";
const std::string TAIL = "Hub,200,x\r\n,201,x\r\n\x1A";
const std::string MAP = "; Net 2:5005\r\n2:5005/100   2:5005/101\r\n2:5005/200   2:5005/201\r\n";
constexpr int64_t LINE_BYTES = 100;
constexpr int64_t LINES_PER_PIECE = 10000;
constexpr int64_t PIECES = 2200;  // 2.2 GB of comment lines
const int64_t LIST_SIZE =
    PIECES * LINES_PER_PIECE * LINE_BYTES + static_cast<int64_t>(HEAD.size() + TAIL.size());

// The nodelist in pieces: the head, the comment lines a megabyte at a time, the tail.
class TLargeList {
 public:
  TLargeList() {
    std::string line = ";S " + std::string(LINE_BYTES - 5, 'c') + "\r\n";
    for (int64_t i = 0; i < LINES_PER_PIECE; ++i) comments_ += line;
  }
  std::string_view next() {
    int64_t at = given_++;
    if (at == 0) return HEAD;
    if (at <= PIECES) return comments_;
    if (at == PIECES + 1) return TAIL;
    return {};
  }

 private:
  std::string comments_;
  int64_t given_ = 0;
};

std::string notices(const std::string& nodelist, const std::string& map) {
  return VARNHOLT_BANNER + "Added mask +2:5005\nProcessing nodelist: " + nodelist +
         "\nWriting output map to: " + map + "\n";
}

TEST(LargeNodelist, ReadFromPipeAndAsFileWithProgress) {
  ASSERT_GT(LIST_SIZE, int64_t{1} << 31);
  TScratchDir dir;
  // Room for the list and the maps, with some to spare for whatever else runs.
  std::error_code error;
  fs::space_info room = fs::space(dir.path(), error);
  if (error || room.available < static_cast<uintmax_t>(LIST_SIZE) + (uintmax_t{256} << 20)) {
    GTEST_SKIP() << "too little room for a nodelist of " << LIST_SIZE << " bytes under "
                 << dir.path();
  }
  std::string map = dir.file("map.rou");
  {
    TLargeList list;
    TPipeFeeder pipe([&list] { return list.next(); });
    TToolRun got = run_tool(varnholt_run, {"-o" + map, pipe.path(), "2:5005"});
    EXPECT_EQ(0, got.code);
    EXPECT_EQ(notices(pipe.path(), map) + "Done.\n", got.err);
    EXPECT_EQ(MAP, dir.read("map.rou"));
  }
  std::string nodelist = dir.file("NODELIST.001");
  {
    TLargeList list;
    std::ofstream file(nodelist, std::ios::binary);
    for (std::string_view piece = list.next(); !piece.empty(); piece = list.next()) {
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    file.close();
    ASSERT_TRUE(file) << "the nodelist could not be written";
  }
  ASSERT_EQ(static_cast<uintmax_t>(LIST_SIZE), fs::file_size(nodelist));
  TToolRun got = run_tool(varnholt_run, {"-o" + map, nodelist, "2:5005"});
  EXPECT_EQ(0, got.code);
  std::string want = notices(nodelist, map);
  for (int percent = 1; percent <= 100; ++percent) want += std::to_string(percent) + "%\r";
  EXPECT_EQ(want + "Done.\n", got.err);
  EXPECT_EQ(MAP, dir.read("map.rou"));
}

}  // namespace
