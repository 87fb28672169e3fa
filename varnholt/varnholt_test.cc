// Whole runs of varnholt in-process: the progress display on a large nodelist, and the
// real nodelists of the shared data folder (skipped when it is absent), checked against
// the counts their description gives.
#include "varnholt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code;
  std::string out;
  std::string err;
};

RunResult run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = varnholt_run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(Run, ShowsEveryPercentOnceForNodelistOver21Megabytes) {
  // 100 x bytes read passes 2^31 beyond 21 MB: the percentage must still be right.
  char pattern[] = "/tmp/varnholt_run.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  fs::path dir = pattern;
  std::string nodelist = (dir / "NODELIST.001").string();
  {
    std::ofstream file(nodelist, std::ios::binary);
    std::string comments;
    for (int i = 0; i < 1000; ++i) comments += ";S " + std::string(93, 'c') + "\r\n";
    for (int i = 0; i < 250; ++i) file << comments;  // 25,000,000 bytes
    file << "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n\x1A";
  }
  RunResult got = run({"-o" + (dir / "map.rou").string(), nodelist, "2:5005"});
  EXPECT_EQ(0, got.code);
  std::string want =
      "Varnholt x0.02 [POSIX]\nAdded mask +2:5005\nProcessing nodelist: " + nodelist +
      "\nWriting output map to: " + (dir / "map.rou").string() + "\n";
  for (int percent = 1; percent <= 100; ++percent) want += std::to_string(percent) + "%\r";
  want += "Done.\n";
  EXPECT_EQ(want, got.err);
  std::ifstream map(dir / "map.rou", std::ios::binary);
  std::ostringstream text;
  text << map.rdbuf();
  EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/101\r\n", text.str());
  fs::remove_all(dir);
}

TEST(Run, ReadsPipeToItsEndWithoutProgress) {
  char pattern[] = "/tmp/varnholt_run.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  fs::path dir = pattern;
  std::string list;
  for (int i = 0; i < 2000; ++i) list += ";S " + std::string(60, 'c') + "\r\n";  // 3 blocks
  list += "Zone,2,x\r\nRegion,24,x\r\nHost,5005,x\r\nHub,100,x\r\n,101,x\r\n\x1A";
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  std::thread feeder([&] {
    size_t done = 0;
    while (done < list.size()) {
      ssize_t put = ::write(ends[1], list.data() + done, list.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(ends[1]);
  });
  std::string path = "/dev/fd/" + std::to_string(ends[0]);
  std::string map = (dir / "map.rou").string();
  RunResult got = run({"-o" + map, path, "2:5005"});
  feeder.join();
  ::close(ends[0]);
  EXPECT_EQ(0, got.code);
  EXPECT_EQ("Varnholt x0.02 [POSIX]\nAdded mask +2:5005\nProcessing nodelist: " + path +
                "\nWriting output map to: " + map + "\nDone.\n",
            got.err);
  std::ifstream file(map, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/101\r\n", text.str());
  fs::remove_all(dir);
}

struct RealList {
  const char* file;
  int hosts;        // Host lines: with -0 each selected net gets one "All" entry
  int hub_entries;  // nodes listed under a hub
};
constexpr RealList REAL_LISTS[] = {
    {"NODELIST.122", 211, 1101},
    {"Z2DAILY.067", 157, 246},
    {"TQWNET.233", 3, 159},
};

TEST(RealNodelists, WriteOneEntryPerHubNodeAndOneHostLinePerNet) {
  const fs::path folder = fs::path(VARNHOLT_SHARED_DATA) / "nodelists";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared nodelists";
  for (const RealList& list : REAL_LISTS) {
    SCOPED_TRACE(list.file);
    RunResult got = run({"-q", "-0", (folder / list.file).string(), "all:all"});
    ASSERT_EQ(0, got.code);
    EXPECT_EQ("Varnholt x0.02 [POSIX]\n", got.err);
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
  RunResult got = run({"-q", file.string(), "all:all"});
  EXPECT_EQ(8, got.code);
  EXPECT_EQ("Varnholt x0.02 [POSIX]\nNodelist processing error #-6\n\n", got.err);
  EXPECT_EQ("", got.out);
}

}  // namespace
