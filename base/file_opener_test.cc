// SPDX-License-Identifier: MIT
// The system's files through the opener: what is refused, sizes, the same-file refusal,
// full reads from pipes, write failures.
#include "file_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "failing_new.h"
#include "pipe_feeder.h"
#include "scratch_dir.h"

namespace {

// Stops at the first read of 0 bytes, which a failed read can give as well as the end, so a test
// that cares asks failed() afterwards.
std::string read_all(TInputFile& file) {
  std::string bytes;
  char buffer[4096];
  while (size_t n = file.read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

TEST(SystemFiles, RefusesDirectoriesMissingFilesAndNulNames) {
  TFileOpener& files = system_files();
  TScratchDir dir;
  EXPECT_EQ(nullptr, files.open_input(dir.path().string()));
  EXPECT_EQ(nullptr, files.open_input(dir.file("missing")));
  EXPECT_EQ(nullptr, files.open_input(""));
  const std::string path = dir.write("a.rou", "x");
  EXPECT_NE(nullptr, files.open_input(path));
  // The length 2 is given because a string made from the bare literal would stop at the NUL and be
  // empty. The path before it names a file that opens, so only the NUL can be the reason for the
  // refusal.
  EXPECT_EQ(nullptr, files.open_input(path + std::string("\0x", 2)));
  EXPECT_EQ(nullptr, files.open_output(dir.file("b.rou") + std::string("\0x", 2), nullptr));
  EXPECT_EQ(nullptr, files.open_output(dir.path().string(), nullptr));
  // The folder of this name does not exist, and opening an output does not make it.
  EXPECT_EQ(nullptr, files.open_output(dir.file("missing/b.rou"), nullptr));
}

TEST(SystemFiles, GivesTheSizeOfRegularFilesOnly) {
  TScratchDir dir;
  // More than one buffer of read_all: 17 full reads of 4096 bytes make 69632, and a short one
  // brings the last 368.
  auto file = system_files().open_input(dir.write("a.rou", std::string(70000, 'x')));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(70000u, file->regular_size());
  EXPECT_EQ(std::string(70000, 'x'), read_all(*file));
  EXPECT_FALSE(file->failed());
  EXPECT_TRUE(file->close());

  TPipeFeeder pipe("through a pipe");
  auto piped = system_files().open_input(pipe.path());
  ASSERT_NE(nullptr, piped);
  EXPECT_FALSE(piped->regular_size());
  EXPECT_EQ("through a pipe", read_all(*piped));
}

TEST(SystemFiles, ReadsFillTheBufferFromAPipeThatGivesLittleAtATime) {
  // A reader takes a short read as the end: the source must wait for the rest.
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>('a' + i % 26);
  size_t at = 0;
  size_t step = 0;
  TPipeFeeder pipe([&]() -> std::string_view {
    // Pieces of 1 to 7 bytes in turn; when all 3000 bytes are handed out, the piece is empty.
    size_t take = std::min(bytes.size() - at, 1 + step++ % 7);
    std::string_view piece(bytes.data() + at, take);
    at += take;
    return piece;
  });
  auto file = system_files().open_input(pipe.path());
  ASSERT_NE(nullptr, file);
  char buffer[1000];
  for (int block = 0; block < 3; ++block) {
    // With 4 bytes to a piece on average, one buffer spans about 250 pieces, and the read must
    // still come back full.
    ASSERT_EQ(sizeof buffer, file->read(buffer, sizeof buffer)) << block;
    EXPECT_EQ(bytes.substr(size_t{1000} * block, 1000), std::string_view(buffer, sizeof buffer));
  }
  // The three blocks took exactly 3000 bytes, so nothing but the end is left.
  EXPECT_EQ(0u, file->read(buffer, sizeof buffer));
}

TEST(SystemFiles, WritesAnOutputAndEmptiesAnOldOne) {
  TScratchDir dir;
  const std::string path = dir.write("out.rou", "an older and longer text\r\n");
  auto out = system_files().open_output(path, nullptr);
  ASSERT_NE(nullptr, out);
  EXPECT_TRUE(out->write("new\r\n", 5));
  // A write of no bytes counts as a success and adds nothing.
  EXPECT_TRUE(out->write("", 0));
  EXPECT_TRUE(out->finish());
  // The old text was longer than the new one, so writing over its start would leave a tail that
  // shows here.
  EXPECT_EQ("new\r\n", dir.read("out.rou"));
}

TEST(SystemFiles, RefusesToWriteOverTheFileBeingRead) {
  TScratchDir dir;
  const std::string path = dir.write("NODELIST.001", "the input\r\n");
  auto input = system_files().open_input(path);
  ASSERT_NE(nullptr, input);
  // The input must still be open at this point: a closed one has no key to compare the output
  // with.
  EXPECT_EQ(nullptr, system_files().open_output(path, input.get()));
  // Through another name of the same file, too.
  std::error_code no_link;
  std::filesystem::create_hard_link(path, dir.file("other"), no_link);
  // A file system without hard links skips this part instead of failing the test.
  if (!no_link) {
    EXPECT_EQ(nullptr, system_files().open_output(dir.file("other"), input.get()));
  }
  EXPECT_EQ("the input\r\n", dir.read("NODELIST.001"));
  // Another file is written.
  auto out = system_files().open_output(dir.file("map.rou"), input.get());
  ASSERT_NE(nullptr, out);
  EXPECT_TRUE(out->finish());
}

#ifdef __linux__
TEST(SystemFiles, ReportsAWriteToAFullDevice) {
  auto out = system_files().open_output("/dev/full", nullptr);
  ASSERT_NE(nullptr, out);
  // Opening /dev/full succeeds, and the device then answers each write with "no space left", so
  // the error first shows here.
  EXPECT_FALSE(out->write("x", 1));
  EXPECT_FALSE(out->write("y", 1));
  // finish() must not report success after a failed write, even though nothing more is written.
  EXPECT_FALSE(out->finish());
}
#endif

// Whether this process still holds the file open: Linux lists its open files in
// /proc/self/fd, and Windows refuses to remove a file that is open.
bool held_open(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
#ifdef _WIN32
  // An open file cannot be removed here, so a failed removal means it is held; a successful one
  // leaves the file gone.
  return !fs::remove(path, error);
#else
  const fs::path file = fs::canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == file) return true;
  }
  return false;
#endif
}

TEST(SystemFiles, ClosesTheFileWhenMemoryRunsOut) {
  TScratchDir dir;
  const std::string path = dir.write("routes.rou", "2:5020/10 11\r\n");
  // The path is built before the budget is set, and held_open, which allocates too, runs only
  // after it is put back to -1.
  set_allocation_budget(0);
  // The file exists, so its handle is already open when the source for it is allocated; the catch
  // in open_input has to close it.
  EXPECT_THROW(system_files().open_input(path), std::bad_alloc);
  set_allocation_budget(-1);
  EXPECT_FALSE(held_open(path));
  const std::string out = dir.file("out.rou");
  set_allocation_budget(0);
  EXPECT_THROW(system_files().open_output(out, nullptr), std::bad_alloc);
  set_allocation_budget(-1);
  EXPECT_FALSE(held_open(out));
}

}  // namespace
