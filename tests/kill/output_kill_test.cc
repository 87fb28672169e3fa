// SPDX-License-Identifier: MIT
// The built tansel and varnholt killed (SIGKILL) at many points of writing large outputs,
// and run under a file-size limit that their output passes: every named output is then
// yesterday's file byte for byte or today's whole, never a cut one. The kill points are
// chosen by the bytes written so far (the output folder is watched and the program is
// killed once that many new bytes are there), spread evenly over the whole write by a
// fixed seed, so the test never depends on timing. drevik's report under the same limit
// is a write error too, never a death by signal.
//
// Then tansel, varnholt and rou ended by SIGTERM, SIGINT and SIGHUP while an output is
// being written: the program removes its new file and dies by that signal. The program
// runs traced, stopped at every system call, and the signal is sent at the first stop
// where the new file holds a given number of bytes, so it always comes in the middle of
// the write. Linux only: it runs the programs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int KILLS_PER_TOOL = 60;

// The program under test: the one built here, or another build's named by the variable
// (KILL_TEST_DREVIK, KILL_TEST_TANSEL, KILL_TEST_VARNHOLT), to measure that one.
std::string program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}
const std::string DREVIK = program("KILL_TEST_DREVIK", DREVIK_BINARY);
const std::string TANSEL = program("KILL_TEST_TANSEL", TANSEL_BINARY);
const std::string VARNHOLT = program("KILL_TEST_VARNHOLT", VARNHOLT_BINARY);
const std::string ROU = program("KILL_TEST_ROU", ROU_BINARY);

// The exit code of a child that the system would not let be traced.
constexpr int TRACE_REFUSED = 125;

// The signals that end a run from outside, which every tool handles.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// A program run with its working folder, its standard output and error in files and,
// when given, a file-size limit.
struct TRunPlan {
  std::vector<std::string> argv;
  std::string folder;
  std::string out_file = "/dev/null";
  std::string err_file = "/dev/null";
  std::optional<rlim_t> size_limit;
  bool traced = false;     // stopped at every system call (see run_and_signal)
  int ignored_signal = 0;  // a signal the program starts with ignored, as under nohup
};

TRunPlan plan_of(std::vector<std::string> argv, std::string folder) {
  TRunPlan plan;
  plan.argv = std::move(argv);
  plan.folder = std::move(folder);
  return plan;
}

pid_t start(const TRunPlan& plan) {
  std::vector<char*> argv;
  for (const std::string& arg : plan.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork until exec.
  if (::chdir(plan.folder.c_str()) != 0) ::_exit(126);
  int out = ::open(plan.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int err = ::open(plan.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
  if (plan.size_limit) {
    rlimit limit{*plan.size_limit, *plan.size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  // SIGXFSZ as the test runner has it would be inherited: the default, as cron gives it;
  // so would a runner's ignored SIGHUP (under nohup) and its held signals.
  ::signal(SIGXFSZ, SIG_DFL);
  for (int signal_number : ENDING_SIGNALS) {
    ::signal(signal_number, signal_number == plan.ignored_signal ? SIG_IGN : SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) ::_exit(126);
  if (plan.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(TRACE_REFUSED);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The status of a finished run as text: "exit N" or "signal N".
std::string end_of(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::string run_to_end(const TRunPlan& plan) {
  pid_t pid = start(plan);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return end_of(status);
}

// The bytes of all regular files in a folder.
int64_t bytes_in(const std::string& folder) {
  int64_t total = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    struct stat status;
    if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      total += status.st_size;
    }
  }
  ::closedir(dir);
  return total;
}

// Runs the program and kills it once the output folder holds bytes more bytes than it
// did at the start (or lets it end, when it ends first).
void run_and_kill(const TRunPlan& plan, const std::string& out_folder, int64_t bytes) {
  const int64_t at_start = bytes_in(out_folder);
  pid_t pid = start(plan);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (bytes_in(out_folder) - at_start >= bytes) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
  }
}

// How a traced run ended: whether the signal was sent, and the status of its end.
struct TSignalledRun {
  bool sent = false;
  std::string end;
};

// Runs the program traced: it stops at the start and the end of every system call, and
// ready() is asked at each stop, so the program cannot pass the moment it waits for. At
// the first stop where ready() holds, the program is sent the signal and runs on
// untraced (the signal arrives as it goes on); then it is waited for.
TSignalledRun run_and_signal(TRunPlan plan, int signal_number, const std::function<bool()>& ready) {
  plan.traced = true;
  TSignalledRun run;
  pid_t pid = start(plan);
  int status = 0;
  // The stop at the start of the program, before anything of it ran.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    run.end = end_of(status);
    return run;
  }
  // The calls' stops tell themselves apart from a signal's (SIGTRAP | 0x80); a program
  // left stopped dies with the test.
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass = 0;  // a signal of the program's own, passed on to it
  while (!run.sent) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0) {
      ::kill(pid, SIGKILL);  // it cannot be let go on: it ends here
      ::waitpid(pid, &status, 0);
      break;
    }
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    const int stop = WSTOPSIG(status);
    pass = stop == (SIGTRAP | 0x80) || stop == SIGTRAP ? 0 : stop;
    if (stop == (SIGTRAP | 0x80) && ready()) {
      ::kill(pid, signal_number);
      ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
      run.sent = true;
    }
  }
  if (run.sent) ::waitpid(pid, &status, 0);
  run.end = end_of(status);
  return run;
}

// The sizes of the new files beside name in a folder (name.new-XXXXXX).
std::vector<int64_t> new_file_sizes(const std::string& folder, const std::string& name) {
  std::vector<int64_t> sizes;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    const int64_t size = static_cast<int64_t>(entry.file_size(error));
    if (!error && entry.path().filename().string().starts_with(name + ".new-")) {
      sizes.push_back(size);
    }
  }
  return sizes;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names, sorted.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The path of a file in a folder.
std::string path_in(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

std::string read_file(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
  }
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// What became of each output after each kill.
struct TTally {
  int old_kept = 0;
  int new_whole = 0;
  int broken = 0;
};

// A tool with its inputs in in/ and its outputs in out/, where yesterday's outputs lie.
struct TToolCase {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> outputs;  // names in out/
};

void kill_many_times(const TScratchDir& dir, const TToolCase& tool) {
  const std::string out = dir.file("out");
  std::map<std::string, std::string> old_bytes, new_bytes;
  for (const std::string& name : tool.outputs) old_bytes[name] = "yesterday's " + name + "\r\n";

  // Today's outputs, from a run that is left alone.
  fs::remove_all(out);
  fs::create_directory(out);
  ASSERT_EQ("exit 0", run_to_end(plan_of(tool.argv, dir.file("in"))));
  int64_t total = 0;
  for (const std::string& name : tool.outputs) {
    new_bytes[name] = read_file(path_in(out, name));
    ASSERT_FALSE(new_bytes[name].empty()) << name;
    total += static_cast<int64_t>(new_bytes[name].size());
  }

  std::mt19937_64 random(15);
  std::map<std::string, TTally> tally;
  for (int kill = 0; kill < KILLS_PER_TOOL; ++kill) {
    // Evenly over the whole write: one point in each of KILLS_PER_TOOL equal parts.
    std::uniform_int_distribution<int64_t> within(0, total / KILLS_PER_TOOL);
    const int64_t point = total * kill / KILLS_PER_TOOL + within(random);
    fs::remove_all(out);
    fs::create_directory(out);
    for (const std::string& name : tool.outputs) write_file(path_in(out, name), old_bytes[name]);
    run_and_kill(plan_of(tool.argv, dir.file("in")), out, point);
    for (const std::string& name : tool.outputs) {
      const std::string now = read_file(path_in(out, name));
      if (now == old_bytes[name]) {
        ++tally[name].old_kept;
      } else if (now == new_bytes[name]) {
        ++tally[name].new_whole;
      } else {
        ++tally[name].broken;
        ADD_FAILURE() << tool.name << " killed after " << point << " of " << total << " bytes left "
                      << name << " cut at " << now.size() << " of " << new_bytes[name].size()
                      << " bytes";
      }
    }
  }
  for (const auto& [name, counts] : tally) {
    std::cout << tool.name << ": " << KILLS_PER_TOOL << " kills over " << total << " bytes; "
              << name << ": old file kept " << counts.old_kept << ", new file whole "
              << counts.new_whole << ", cut " << counts.broken << "\n";
    EXPECT_EQ(0, counts.broken) << name;
  }
}

// A tansel run of 150,000 nodes behind one direct link: a tree file of about 4 MB and a
// route file of about 2 MB.
void make_tansel_input(const TScratchDir& dir) {
  fs::create_directory(dir.path() / "in");
  std::string routes;
  for (int node = 1; node <= 150000; ++node) {
    if (node % 100 == 1) routes += node == 1 ? "2:5020/10" : "\r\n2:5020/10";
    routes += " 2:" + std::to_string(5021 + node / 30000) + "/" + std::to_string(node);
  }
  routes += "\r\n";
  write_file(dir.file("in/big.rou"), routes);
  write_file(dir.file("in/tansel.cfg"),
             "mainaka 2:5020/50\nlinks 10\nreadfile big.rou\n"
             "treefile " +
                 dir.file("out/routes.tre") + "\nwritefile " + dir.file("out/routes.rou") + "\n");
}

// A nodelist of three nets, each of 900 hubs with 100 nodes: a map of about 3 MB.
void make_nodelist(const TScratchDir& dir) {
  fs::create_directory(dir.path() / "in");
  std::string list = ";A Test list\r\nZone,2,x\r\nRegion,50,x\r\n";
  for (int net = 5020; net < 5023; ++net) {
    list += "Host," + std::to_string(net) + ",x\r\n";
    int node = 1;  // node numbers have at most 5 digits
    for (int hub = 0; hub < 900; ++hub) {
      list += "Hub," + std::to_string(node++) + ",x\r\n";
      for (int i = 0; i < 100; ++i) list += "," + std::to_string(node++) + ",x\r\n";
    }
  }
  list += "\x1A";
  write_file(dir.file("in/NODELIST.001"), list);
}

TEST(OutputKill, TanselLeavesEachOutputOldOrWhole) {
  TScratchDir dir;
  make_tansel_input(dir);
  kill_many_times(dir, {"tansel", {TANSEL}, {"routes.tre", "routes.rou"}});
}

TEST(OutputKill, VarnholtLeavesItsMapOldOrWhole) {
  TScratchDir dir;
  make_nodelist(dir);
  kill_many_times(dir, {"varnholt",
                        {VARNHOLT, "-q", "-o" + dir.file("out/hubs.rou"), "NODELIST.001", "2:*"},
                        {"hubs.rou"}});
}

// A write past the file-size limit is a write error like a full disk: the tool's own
// message and exit code, yesterday's file as it was and no new file left in the folder.
TEST(OutputSizeLimit, EachToolSaysItsWriteErrorAndKeepsYesterdaysFile) {
  TScratchDir dir;
  make_tansel_input(dir);
  make_nodelist(dir);
  const std::string out = dir.file("out");
  const rlim_t limit = rlim_t{64} * 1024;
  struct TCase {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> outputs;
    std::string end;
    std::string err;
  };
  const std::vector<TCase> cases = {
      {"tansel",
       {TANSEL},
       {"routes.tre", "routes.rou"},
       "exit 2",
       "Can`t write output file " + out + "/routes.tre\nCan`t write output file " + out +
           "/routes.rou\n"},
      {"varnholt",
       {VARNHOLT, "-q", "-o" + out + "/hubs.rou", "NODELIST.001", "2:*"},
       {"hubs.rou"},
       "exit 8",
       "Can't write " + out + "/hubs.rou\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directory(out);
    for (const std::string& name : c.outputs) write_file(path_in(out, name), "yesterday\r\n");
    TRunPlan plan = plan_of(c.argv, dir.file("in"));
    plan.err_file = dir.file("err");
    plan.size_limit = limit;
    EXPECT_EQ(c.end, run_to_end(plan));
    EXPECT_TRUE(read_file(dir.file("err")).ends_with(c.err)) << read_file(dir.file("err"));
    for (const std::string& name : c.outputs) {
      EXPECT_EQ("yesterday\r\n", read_file(path_in(out, name))) << name;
    }
    EXPECT_EQ(static_cast<ptrdiff_t>(c.outputs.size()),
              std::distance(fs::directory_iterator(out), fs::directory_iterator()));
  }

  // drevik's report into a file that meets the limit: trouble, exit code 2.
  std::string pair;
  for (int node = 1; node <= 20000; ++node)
    pair += "2:5020/1 2:5021/" + std::to_string(node) + "\n";
  write_file(dir.file("in/old.rou"), pair);
  write_file(dir.file("in/new.rou"), "2:5020/1 2:5021/1\n");
  TRunPlan drevik = plan_of({DREVIK, "old.rou", "new.rou"}, dir.file("in"));
  drevik.out_file = dir.file("report");
  drevik.err_file = dir.file("err");
  drevik.size_limit = limit;
  EXPECT_EQ("exit 2", run_to_end(drevik));
  EXPECT_TRUE(read_file(dir.file("err")).ends_with("\376 Can't write report\n"))
      << read_file(dir.file("err"));
}

// A tool writing its outputs into out/, and the moment of the signal: the first system
// call at which the new file of one output (written) holds at least at bytes. At 0 that
// is the call that made the file, which is not yet noted for removal then: the signal
// must wait until it is.
struct TSignalCase {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> outputs;  // names in out/, yesterday's files there
  std::string written;
  int64_t at;
};

class OutputSignal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TScratchDir;
    make_tansel_input(*dir_);
    make_nodelist(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string out() { return dir_->file("out"); }

  // The cases: tansel's tree file (written first) and its route file, varnholt's map and
  // rou's include file.
  static std::vector<TSignalCase> cases() {
    const std::vector<std::string> tansel = {"routes.tre", "routes.rou"};
    const std::vector<std::string> varnholt = {VARNHOLT, "-q", "-o" + out() + "/hubs.rou",
                                               "NODELIST.001", "2:*"};
    const std::vector<std::string> rou = {
        ROU, "export", "--to", "hpt", "--aka", "2:5020/50", "big.rou", "-o", out() + "/routes.inc"};
    return {
        {"tansel, the tree file made", {TANSEL}, tansel, "routes.tre", 0},
        {"tansel, the route file half written", {TANSEL}, tansel, "routes.rou", 1'000'000},
        {"varnholt, the map half written", varnholt, {"hubs.rou"}, "hubs.rou", 1'500'000},
        {"rou, the include file made", rou, {"routes.inc"}, "routes.inc", 0},
        {"rou, the include file half written", rou, {"routes.inc"}, "routes.inc", 2'000'000},
    };
  }

  // Yesterday's outputs in a fresh out/.
  static void lay_yesterdays(const TSignalCase& c) {
    fs::remove_all(out());
    fs::create_directory(out());
    for (const std::string& name : c.outputs) write_file(path_in(out(), name), yesterdays(name));
  }
  static std::string yesterdays(const std::string& name) { return "yesterday's " + name + "\r\n"; }

  // Today's outputs of a case, from a run that is left alone.
  static std::map<std::string, std::string> todays(const TSignalCase& c) {
    std::map<std::string, std::string> bytes;
    lay_yesterdays(c);
    EXPECT_EQ("exit 0", run_to_end(plan_of(c.argv, dir_->file("in"))));
    for (const std::string& name : c.outputs) bytes[name] = read_file(path_in(out(), name));
    return bytes;
  }

  // Runs the case and sends the signal when its output is that far written.
  static TSignalledRun run_case(const TSignalCase& c, int signal_number, int ignored = 0) {
    lay_yesterdays(c);
    TRunPlan plan = plan_of(c.argv, dir_->file("in"));
    plan.ignored_signal = ignored;
    return run_and_signal(plan, signal_number, [&] {
      const std::vector<int64_t> sizes = new_file_sizes(out(), c.written);
      return !sizes.empty() && sizes[0] >= c.at;
    });
  }

  static TScratchDir* dir_;
};

TScratchDir* OutputSignal::dir_ = nullptr;

constexpr const char* TRACE_REFUSED_TEXT = "the system lets no program be traced here";

// The file being written stays yesterday's byte for byte, one written before is today's
// whole, no new file is left, and the program ends by the signal.
TEST_F(OutputSignal, EachToolRemovesItsNewFileAndEndsByTheSignal) {
  for (const TSignalCase& c : cases()) {
    const std::map<std::string, std::string> today = todays(c);
    ASSERT_GT(static_cast<int64_t>(today.at(c.written).size()), c.at) << c.name;
    for (int signal_number : ENDING_SIGNALS) {
      SCOPED_TRACE(c.name + ", signal " + std::to_string(signal_number));
      const TSignalledRun run = run_case(c, signal_number);
      if (run.end == "exit " + std::to_string(TRACE_REFUSED)) GTEST_SKIP() << TRACE_REFUSED_TEXT;
      ASSERT_TRUE(run.sent) << "ended first: " << run.end;
      EXPECT_EQ("signal " + std::to_string(signal_number), run.end);
      EXPECT_EQ(sorted(c.outputs), names_in(out()));
      EXPECT_EQ(yesterdays(c.written), read_file(path_in(out(), c.written)));
      for (const std::string& name : c.outputs) {
        const std::string now = read_file(path_in(out(), name));
        EXPECT_TRUE(now == yesterdays(name) || now == today.at(name)) << name << " is cut";
      }
    }
  }
}

// A signal ignored at the start, as nohup leaves SIGHUP, stays ignored: the run writes
// every output whole and ends as it would have.
TEST_F(OutputSignal, ASignalIgnoredAtTheStartStaysIgnored) {
  const TSignalCase c = cases()[1];
  const std::map<std::string, std::string> today = todays(c);
  const TSignalledRun run = run_case(c, SIGHUP, SIGHUP);
  if (run.end == "exit " + std::to_string(TRACE_REFUSED)) GTEST_SKIP() << TRACE_REFUSED_TEXT;
  ASSERT_TRUE(run.sent) << "ended first: " << run.end;
  EXPECT_EQ("exit 0", run.end);
  EXPECT_EQ(sorted(c.outputs), names_in(out()));
  for (const std::string& name : c.outputs) {
    EXPECT_EQ(today.at(name), read_file(path_in(out(), name))) << name;
  }
}

}  // namespace
