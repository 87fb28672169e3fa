// SPDX-License-Identifier: MIT
// A signal that ends a run removes the new files of the outputs being written and ends
// the program as the signal asks; one ignored at the start stays ignored. Each case runs
// in a child process (a death test), which the signal ends; the folder is looked at
// after it.
#include "ending_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replacing_file.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int SIGNALS[] = {SIGINT, SIGTERM};
// Ctrl+C ends a program with the system's code for it, the C runtime's default for
// SIGTERM with exit code 3.
testing::ExitedWithCode ended_by(int signal_number) {
  return testing::ExitedWithCode(signal_number == SIGINT ? static_cast<int>(0xC000013A) : 3);
}
#else
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
testing::KilledBySignal ended_by(int signal_number) {
  return testing::KilledBySignal(signal_number);
}
#endif

// The folder of the test. On Windows the child of a death test is the test program
// started anew, which runs the test again from its start: it takes the folder of its
// parent, named in the environment, instead of making one.
class TTestFolder {
 public:
  TTestFolder() {
    if (const char* given = std::getenv(VARIABLE)) {
      path_ = given;
      return;
    }
    own_.emplace();
    path_ = own_->path();
    set_variable(path_.string());
  }
  ~TTestFolder() {
    if (own_) set_variable("");
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes yesterday's file of that name.
  void lay(const std::string& name) const {
    fs::remove(path_ / name);
    TReplacingFile file;
    ASSERT_TRUE(file.open(this->file(name)));
    ASSERT_TRUE(file.write("old\r\n", 5));
    ASSERT_TRUE(file.commit());
  }
  std::string read(const std::string& name) const {
    std::string bytes;
    if (FILE* file = std::fopen(this->file(name).c_str(), "rb")) {
      char block[64];
      size_t got;
      while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
      std::fclose(file);
    }
    return bytes;
  }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static constexpr const char* VARIABLE = "ROUTE_TOOLS_SIGNAL_TEST_DIR";
  // An empty value removes the variable.
  static void set_variable(const std::string& value) {
#ifdef _WIN32
    _putenv((std::string(VARIABLE) + "=" + value).c_str());
#else
    if (value.empty()) {
      ::unsetenv(VARIABLE);
    } else {
      ::setenv(VARIABLE, value.c_str(), 1);
    }
#endif
  }
  std::optional<TScratchDir> own_;
  fs::path path_;
};

// Two outputs being written at once, as tansel may have them: both new files go, both
// old files stay.
TEST(EndingSignals, RemoveEveryNewFileAndEndTheProgramAsTheSignalAsks) {
  const TTestFolder folder;
  for (int signal_number : SIGNALS) {
    SCOPED_TRACE(signal_number);
    folder.lay("map.rou");
    folder.lay("tree.rou");
    EXPECT_EXIT(
        {
          remove_new_files_on_ending_signals();
          TReplacingFile map;
          TReplacingFile tree;
          if (map.open(folder.file("map.rou")) && tree.open(folder.file("tree.rou")) &&
              map.write("new", 3) && tree.write("new", 3)) {
            std::raise(signal_number);
          }
          std::_Exit(1);  // not ended by the signal
        },
        ended_by(signal_number), "");
    EXPECT_EQ((std::vector<std::string>{"map.rou", "tree.rou"}), folder.names());
    EXPECT_EQ("old\r\n", folder.read("map.rou"));
    EXPECT_EQ("old\r\n", folder.read("tree.rou"));
  }
}

// A signal ignored when the program starts (as under nohup) stays ignored: the output is
// written whole.
TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  const TTestFolder folder;
  folder.lay("map.rou");
  EXPECT_EXIT(
      {
        std::signal(SIGNALS[0], SIG_IGN);
        remove_new_files_on_ending_signals();
        TReplacingFile map;
        const bool opened = map.open(folder.file("map.rou"));
        std::raise(SIGNALS[0]);
        std::_Exit(opened && map.write("new\r\n", 5) && map.commit() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::vector<std::string>{"map.rou"}, folder.names());
  EXPECT_EQ("new\r\n", folder.read("map.rou"));
}

}  // namespace
