// Whole runs in-process: repeatable, and out of memory ends with its message and 200.
#include "tansel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

TEST(TanselRun, RunsAgainInTheSameProcess) {
  TempDir dir;
  dir.write("tansel.cfg", "mainaka 2:5020/50.1\nlinks 10\nbidirlinks\nreadfile " +
                              dir.file("r.rou") + "\nwritefile " + dir.file("out.rou") + "\n");
  dir.write("r.rou", "2:5020/10 11 2:5020/All\n>12 13 14\n");
  TRunResult first = run_tansel(dir);
  std::string first_file = dir.read("out.rou");
  TRunResult second = run_tansel(dir);
  EXPECT_EQ(0, first.code);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, second.err);
  EXPECT_EQ(first_file, dir.read("out.rou"));
  EXPECT_NE(std::string::npos, first.out.find("\376 Loaded : nodes 7, links 7\n"));
}

#if defined(__SANITIZE_ADDRESS__)
#define TANSEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANSEL_UNDER_ASAN 1
#endif
#endif

TEST(TanselRun, OutOfMemoryEndsWith200) {
#ifdef TANSEL_UNDER_ASAN
  GTEST_SKIP() << "an address space limit does not work under the address sanitizer";
#else
  TempDir dir;
  std::string routes;
  for (int net = 1; net <= 3000; ++net) {
    routes += "2:" + std::to_string(net) + "/1";
    for (int node = 2; node <= 300; ++node) routes += " " + std::to_string(node);
    routes += "\n";
  }
  dir.write("r.rou", routes);
  dir.write("tansel.cfg", "mainaka 2:5020/50\nreadfile " + dir.file("r.rou") + "\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // About 900,000 nodes and links cannot fit in 64 MB more than the test itself uses.
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    std::ifstream status("/proc/self/statm");
    size_t pages = 0;
    status >> pages;
    limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    setrlimit(RLIMIT_AS, &limit);
    TRunResult result = run_tansel(dir);
    std::ofstream(dir.file("result")) << result.err;
    _exit(result.code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(200, WEXITSTATUS(status));
  std::string err = dir.read("result");
  const std::string head = "\376 Error during memory allocation in ";
  ASSERT_EQ(head, err.substr(0, head.size()));
  std::string operation = err.substr(head.size());
  EXPECT_TRUE(operation == "find_node\n" || operation == "add_link\n" ||
              operation == "read_config\n")
      << operation;
#endif
}

}  // namespace
