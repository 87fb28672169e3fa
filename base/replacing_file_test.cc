// SPDX-License-Identifier: MIT
// An output replaces its name whole or not at all: what the folder holds before, during
// and after a write, on success and on every kind of failure.
#include "replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_opener.h"
#include "permission_bits.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The names in the folder, sorted.
std::vector<std::string> names_in(const TScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool put(TReplacingFile& file, const std::string& bytes) {
  return file.write(bytes.data(), bytes.size());
}

TEST(ReplacingFile, OldFileStaysUntilCommitThenTheNewOneIsWhole) {
  TScratchDir dir;
  dir.write("map.rou", "old\r\n");
  TReplacingFile file;
  ASSERT_TRUE(file.open(dir.file("map.rou")));
  ASSERT_TRUE(put(file, "new line 1\r\n"));
  // While it is written, the name still holds the old file, and the new one sits beside.
  EXPECT_EQ("old\r\n", dir.read("map.rou"));
  EXPECT_EQ(2u, names_in(dir).size());
  ASSERT_TRUE(put(file, "new line 2\r\n"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ("new line 1\r\nnew line 2\r\n", dir.read("map.rou"));
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, names_in(dir));
}

TEST(ReplacingFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
  TScratchDir dir;
  dir.write("map.rou", "old\r\n");
  {
    TReplacingFile dropped;
    ASSERT_TRUE(dropped.open(dir.file("map.rou")));
    put(dropped, "half a ma");
  }
  TReplacingFile abandoned;
  ASSERT_TRUE(abandoned.open(dir.file("map.rou")));
  put(abandoned, "half a ma");
  abandoned.abandon();
  EXPECT_FALSE(abandoned.commit());
  EXPECT_EQ("old\r\n", dir.read("map.rou"));
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, names_in(dir));
  // A new name that was never committed is not made at all.
  {
    TReplacingFile never;
    ASSERT_TRUE(never.open(dir.file("new.rou")));
    put(never, "x");
  }
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, names_in(dir));
}

TEST(ReplacingFile, RefusesFoldersBadNamesAndTheFileBeingRead) {
  TScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  TReplacingFile file;
  EXPECT_FALSE(file.open(dir.file("folder")));
  EXPECT_FALSE(file.open(""));
  EXPECT_FALSE(file.open(dir.file("a") + std::string(1, '\0') + "b"));
  EXPECT_FALSE(file.open(dir.file("no-folder/map.rou")));
  dir.write("list", "nodelist\r\n");
  const int reading = ::open(dir.file("list").c_str(), O_RDONLY);
  ASSERT_GE(reading, 0);
  EXPECT_FALSE(file.open(dir.file("list"), key_of_handle(reading)));
  EXPECT_TRUE(file.open(dir.file("other"), key_of_handle(reading)));
  file.abandon();
  ::close(reading);
  EXPECT_EQ("nodelist\r\n", dir.read("list"));
  EXPECT_EQ((std::vector<std::string>{"folder", "list"}), names_in(dir));
}

#ifndef _WIN32
TEST(ReplacingFile, KeepsTheModeOfTheOldFileAndGivesANewOneTheUsualMode) {
  TScratchDir dir;
  dir.write("kept.rou", "old\r\n");
  ASSERT_EQ(0, ::chmod(dir.file("kept.rou").c_str(), 0640));
  TReplacingFile kept;
  ASSERT_TRUE(kept.open(dir.file("kept.rou")));
  ASSERT_TRUE(kept.commit());
  EXPECT_EQ(fs::perms(0640), fs::status(dir.file("kept.rou")).permissions());

  const mode_t mask = ::umask(022);
  TReplacingFile made;
  ASSERT_TRUE(made.open(dir.file("made.rou")));
  ASSERT_TRUE(made.commit());
  ::umask(mask);
  EXPECT_EQ(fs::perms(0644), fs::status(dir.file("made.rou")).permissions());
}

TEST(ReplacingFile, ASymbolicLinkStaysAndItsTargetIsReplaced) {
  TScratchDir dir;
  fs::create_directory(dir.path() / "real");
  dir.write("real/map.rou", "old\r\n");
  fs::create_symlink("real/map.rou", dir.path() / "link.rou");  // relative to the link
  fs::create_symlink("link.rou", dir.path() / "link2.rou");     // a link to a link
  TReplacingFile file;
  ASSERT_TRUE(file.open(dir.file("link2.rou")));
  put(file, "new\r\n");
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.rou"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link2.rou"));
  EXPECT_EQ("new\r\n", dir.read("real/map.rou"));
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "real")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }());
  // A link to a file not made yet makes it.
  fs::create_symlink("real/later.rou", dir.path() / "dangling.rou");
  ASSERT_TRUE(file.open(dir.file("dangling.rou")));
  put(file, "made\r\n");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ("made\r\n", dir.read("real/later.rou"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.rou"));
}

TEST(ReplacingFile, ADeviceIsWrittenInPlace) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  TReplacingFile file;
  ASSERT_TRUE(file.open("/dev/null"));
  EXPECT_TRUE(put(file, "gone"));
  EXPECT_TRUE(file.commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::exists("/dev/full")) {
    ASSERT_TRUE(file.open("/dev/full"));
    EXPECT_FALSE(put(file, "no room"));
    EXPECT_FALSE(file.commit());
  }
  // A pipe named through /dev/fd (as /dev/stdout names one): its link leads to no file
  // name, and the pipe is written as it is.
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  const std::string name = "/dev/fd/" + std::to_string(ends[1]);
  if (fs::exists(name)) {
    ASSERT_TRUE(file.open(name));
    EXPECT_TRUE(put(file, "map"));
    EXPECT_TRUE(file.commit());
    char got[8] = {};
    EXPECT_EQ(3, ::read(ends[0], got, sizeof got));
    EXPECT_EQ("map", std::string(got));
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// A write past the file-size limit fails (SIGXFSZ set aside, as every tool does): the
// old file stays and the new one is removed.
TEST(ReplacingFile, AWritePastTheFileSizeLimitLeavesTheOldFile) {
  TScratchDir dir;
  dir.write("map.rou", "old\r\n");
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old_limit));
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
  TReplacingFile file;
  bool opened = file.open(dir.file("map.rou"));
  bool written = put(file, std::string(10000, 'x'));
  bool committed = file.commit();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(written);
  EXPECT_FALSE(committed);
  EXPECT_EQ("old\r\n", dir.read("map.rou"));
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, names_in(dir));
}

// In a folder where no new file may be made, a file that may be written is written in
// place, as it always was, or, where the caller refuses that, not opened at all: the
// open fails with the system's reason and the file stays whole. Root, whom the folder's
// bits do not stop, is held to them for the test.
TEST(ReplacingFile, AFolderClosedToNewFilesGetsItsFileWrittenInPlaceOrRefused) {
  struct TCase {
    TInPlace in_place;
    bool through_opener;  // system_files().open_output, as the tools ask
  };
  constexpr TCase CASES[] = {{TInPlace::ALLOWED, false},
                             {TInPlace::REFUSED, false},
                             {TInPlace::ALLOWED, true},
                             {TInPlace::REFUSED, true}};
  for (const TCase& c : CASES) {
    const bool refused = c.in_place == TInPlace::REFUSED;
    SCOPED_TRACE(std::string(refused ? "refused" : "allowed") +
                 (c.through_opener ? ", through the opener" : ""));
    TScratchDir dir;
    fs::create_directory(dir.path() / "closed");
    dir.write("closed/map.rou", "old\r\n");
    ASSERT_EQ(0, ::chmod((dir.path() / "closed").c_str(), 0555));
    bool opened = false;
    bool committed = false;
    int error = 0;
    {
      const TScopedPermissionBits bits;
      if (!bits.hold()) {
        ::chmod((dir.path() / "closed").c_str(), 0755);
        GTEST_SKIP() << "root may make files in any folder here";
      }
      errno = 0;
      if (c.through_opener) {
        auto output = system_files().open_output(dir.file("closed/map.rou"), nullptr, c.in_place);
        error = errno;
        opened = output != nullptr;
        committed = opened && output->write("new\r\n", 5) && output->finish();
      } else {
        TReplacingFile file;
        opened = file.open(dir.file("closed/map.rou"), std::nullopt, c.in_place);
        error = errno;
        committed = opened && put(file, "new\r\n") && file.commit();
      }
    }
    ::chmod((dir.path() / "closed").c_str(), 0755);
    EXPECT_EQ(!refused, opened);
    EXPECT_EQ(!refused, committed);
    if (refused) {
      EXPECT_EQ(EACCES, error) << std::strerror(error);
    }
    EXPECT_EQ(refused ? "old\r\n" : "new\r\n", dir.read("closed/map.rou"));
    EXPECT_EQ(std::vector<std::string>{"map.rou"}, [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(dir.path() / "closed")) {
        names.push_back(e.path().filename().string());
      }
      return names;
    }());
  }
}
#endif

}  // namespace
