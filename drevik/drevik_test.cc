// Whole comparator runs in-process, including running out of memory at every point.
#include "drevik.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

// The replacement operator new below takes its memory from malloc, so the matching
// operator delete gives it back with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Allocations left before operator new starts to fail; negative = never fail.
long allocations_left = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

class DrevikRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("drevik_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  int run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return drevik_run(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(DrevikRun, RunsTwiceInOneProcessWithTheSameResult) {
  std::string old_file = file("old.rou", "2:5020/1 2 3\n");
  std::string new_file = file("new.rou", "4 5\n");  // link 2:5020/4 from the old file's link
  ASSERT_EQ(1, run({old_file, new_file}));
  std::string first = out_.str();
  EXPECT_EQ(
      "link via 2:5020/1\tto\t2:5020/2\tdeleted\n"
      "link via 2:5020/1\tto\t2:5020/3\tdeleted\n"
      "link via 2:5020/4\tto\t2:5020/5\tadded\n\n",
      first);
  ASSERT_EQ(1, run({old_file, new_file}));
  EXPECT_EQ(first, out_.str());
}

TEST_F(DrevikRun, OutOfMemoryAnywhereIsReportedNeverACrash) {
  std::string old_file = file("old.rou", "2:5020/1 2 3 4 5\n2:5020/6 7\n");
  std::string new_file = file("new.rou", "2:5020/1 2 9\n3:1/1 2\n");
  ASSERT_EQ(1, run({old_file, new_file}));
  const std::string full_report = out_.str();
  const std::vector<std::string> args = {old_file, new_file};
  bool ran_out = true;
  for (long budget = 0; ran_out; ++budget) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(budget));
    out_.str("");
    err_.str("");
    allocations_left = budget;
    int code = drevik_run(args, out_, err_);
    allocations_left = -1;
    std::string err = err_.str();
    ran_out = err.size() >= 14 && err.compare(err.size() - 14, 14, "out of memory\n") == 0;
    EXPECT_EQ(1, code);
    if (!ran_out) {
      EXPECT_EQ(full_report, out_.str());
    }
    ASSERT_LT(budget, 100000);
  }
}

}  // namespace
