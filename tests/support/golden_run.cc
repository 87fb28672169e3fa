// SPDX-License-Identifier: MIT
// golden_run: runs one whole-program golden case and compares every byte it produces.
//
//   golden_run [--update] [--console-crlf] [--binary-stdout] [--banner-tag <tag>]
//              <command>... <case-dir>
//
// The command is the program to test, or an emulator and its arguments followed by the
// program (a cross build's tools run under Wine or QEMU; the runner itself is always a
// program of the build machine). A word of it that holds a slash and is relative is taken
// from the runner's own folder; one without a slash is looked up on PATH.
//
// A case folder holds:
//   args       the program's arguments, one a line (optional; no file = no arguments).
//              "@SHARED_DATA@" in an argument stands for the shared data folder given in
//              the environment variable ROUTE_TOOLS_SHARED_DATA; when that folder is
//              missing the case is skipped (exit code 77).
//   stdin      bytes fed to standard input (optional; default: empty input).
//   stdout_closed  (optional, empty) standard output is a pipe whose reading end is
//              closed before the program starts, as when the reader of a pipeline has
//              gone: every write to it fails (SIGPIPE keeps its default action, so a
//              program that does not ignore it dies by signal and fails the case).
//   in/        files copied into a fresh working directory before the run (optional).
//   stdout, stderr, exit_code   what the run must print and return.
//   stderr.windows  (optional) what the Windows build (--console-crlf) must print on
//              standard error instead, where its C runtime words a system error its own
//              way (a write to a closed pipe is "Invalid argument" there).
//   out/       every file the run must create or change, byte for byte.
// Any file the run leaves in the working directory that neither in/ nor out/ lists, and
// any file of in/ that the run changes without out/ listing it, fails the case.
// With --update the actual results are written into the case folder instead (review
// them by hand before committing).
// --console-crlf: the program writes its console streams in text mode, where every line
// ends in CR LF (the Windows build): standard output and error are compared with each
// CR LF read as LF, and a line feed without a carriage return before it fails the case
// (a stream that bypassed text mode). Files are compared byte for byte all the same.
// --binary-stdout: standard output is compared byte for byte even with --console-crlf
// (varnholt's map, CR LF on every system).
// --banner-tag <tag>: the build tag in square brackets at the end of the first line of
// the expected standard error, "[POSIX]" in the case folders, reads "[<tag>]" (a build
// for another system names that system there). Nothing else of the case changes.
// The scratch folder of a run is made in $TMPDIR (/tmp when that is unset).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SKIP = 77;
constexpr int TIMEOUT_SECONDS = 120;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Shows bytes so that control characters and 8-bit bytes are visible in a failure.
std::string visible(const std::string& data, size_t from, size_t count) {
  std::string shown;
  for (size_t i = from; i < data.size() && i < from + count; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A text-mode console stream as the golden files hold it: each CR LF becomes LF, so a
// line that the program ends in CR LF itself (CR CR LF on a text console) keeps one CR.
// A line feed with no CR before it was not written through text mode: lone_feed is set
// to its place.
std::string crlf_as_lf(const std::string& data, std::optional<size_t>& lone_feed) {
  std::string lf;
  lf.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r') && !lone_feed) lone_feed = i;
    lf += data[i];
  }
  return lf;
}

// The text mode check of one console stream; false when it was not written in text mode.
bool text_stream_as_lf(const std::string& what, std::string& data) {
  std::optional<size_t> lone_feed;
  data = crlf_as_lf(data, lone_feed);
  if (!lone_feed) return true;
  std::cerr << "TEXT MODE broken in " << what << ": a line feed without carriage return at byte "
            << *lone_feed << "\n";
  return false;
}

// The expected standard error of a build whose banner carries another tag: "[POSIX]" at
// the end of the first line becomes "[<tag>]".
std::string with_banner_tag(std::string err, const std::string& tag) {
  const std::string posix = "[POSIX]";
  size_t line_end = err.find('\n');
  if (line_end != std::string::npos && line_end >= posix.size() &&
      err.compare(line_end - posix.size(), posix.size(), posix) == 0) {
    err.replace(line_end - posix.size(), posix.size(), "[" + tag + "]");
  }
  return err;
}

bool compare(const std::string& what, const std::string& want, const std::string& got) {
  if (want == got) return true;
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  size_t from = at > 200 ? at - 200 : 0;
  std::cerr << "MISMATCH in " << what << " at byte " << at << " (want " << want.size()
            << " bytes, got " << got.size() << ")\n--- want (from byte " << from << "):\n"
            << visible(want, from, 600) << "\n--- got (from byte " << from << "):\n"
            << visible(got, from, 600) << "\n---\n";
  return false;
}

std::vector<std::string> read_args(const fs::path& case_dir, bool& skip) {
  std::vector<std::string> args;
  auto text = read_file(case_dir / "args");
  if (!text) return args;
  const char* shared_env = std::getenv("ROUTE_TOOLS_SHARED_DATA");
  std::string shared = shared_env ? shared_env : "";
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string arg = text->substr(start, end - start);
    const std::string token = "@SHARED_DATA@";
    for (size_t at = arg.find(token); at != std::string::npos; at = arg.find(token)) {
      if (shared.empty() || !fs::is_directory(shared)) skip = true;
      arg.replace(at, token.size(), shared);
    }
    args.push_back(arg);
    start = end + 1;
  }
  return args;
}

// Every regular file below root, by its path relative to root.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file() && !it->is_symlink()) {
      files[fs::relative(it->path(), root).generic_string()] = *read_file(it->path());
    }
  }
  return files;
}

int run_program(const std::vector<std::string>& command, const std::vector<std::string>& args,
                const fs::path& work, const fs::path& stdin_path, const fs::path& out_path,
                const fs::path& err_path, bool stdout_closed) {
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return -1;
  }
  if (pid == 0) {
    int in = open(stdin_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(work.c_str()) != 0) _exit(126);
    if (stdout_closed) {
      int ends[2];
      if (pipe(ends) != 0) _exit(126);
      close(ends[0]);
      close(out);
      out = ends[1];
      std::signal(SIGPIPE, SIG_DFL);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.reserve(command.size() + args.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(TIMEOUT_SECONDS);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << "the program ended by signal " << WTERMSIG(status)
            << (WTERMSIG(status) == SIGALRM ? " (time-out)" : "") << "\n";
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool update = false;
  bool console_crlf = false;
  bool binary_stdout = false;
  std::optional<std::string> banner_tag;
  int first = 1;
  for (; first < argc; ++first) {
    std::string option = argv[first];
    if (option == "--update") {
      update = true;
    } else if (option == "--console-crlf") {
      console_crlf = true;
    } else if (option == "--binary-stdout") {
      binary_stdout = true;
    } else if (option == "--banner-tag" && first + 1 < argc) {
      banner_tag = argv[++first];
    } else {
      break;
    }
  }
  // The case folders hold what the Linux build prints: a run of another build's tag
  // would write that into them.
  if (argc - first < 2 || (update && banner_tag)) {
    std::cerr << "usage: golden_run [--update] [--console-crlf] [--binary-stdout] "
                 "[--banner-tag <tag>] <command>... <case-dir>\n"
                 "(--update and --banner-tag do not go together)\n";
    return 2;
  }
  // The program runs in a folder of its own: relative paths must not depend on it.
  std::vector<std::string> command;
  for (int i = first; i < argc - 1; ++i) {
    std::string word = argv[i];
    if (word.find('/') != std::string::npos) word = fs::absolute(word).string();
    command.push_back(word);
  }
  fs::path case_dir = fs::absolute(argv[argc - 1]);

  bool skip = false;
  std::vector<std::string> args = read_args(case_dir, skip);
  if (skip) {
    std::cout << "shared data folder not available: case skipped\n";
    return SKIP;
  }

  const char* tmpdir = std::getenv("TMPDIR");
  std::string tmpl =
      (fs::absolute(tmpdir && *tmpdir ? tmpdir : "/tmp") / "golden_run.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path scratch = tmpl;
  fs::path work = scratch / "work";
  fs::create_directories(work);
  if (fs::exists(case_dir / "in")) {
    fs::copy(case_dir / "in", work, fs::copy_options::recursive);
  }
  fs::path stdin_path = fs::exists(case_dir / "stdin") ? case_dir / "stdin" : "/dev/null";
  int code = run_program(command, args, work, stdin_path, scratch / "stdout", scratch / "stderr",
                         fs::exists(case_dir / "stdout_closed"));
  std::string got_out = read_file(scratch / "stdout").value_or("");
  std::string got_err = read_file(scratch / "stderr").value_or("");
  bool ok = true;
  if (console_crlf) {
    if (!binary_stdout) ok &= text_stream_as_lf("stdout", got_out);
    ok &= text_stream_as_lf("stderr", got_err);
  }
  auto before = snapshot(case_dir / "in");
  auto after = snapshot(work);

  // Files the run created or changed are its output files.
  std::map<std::string, std::string> produced;
  for (const auto& [name, data] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != data) produced[name] = data;
  }
  std::vector<std::string> removed;
  for (const auto& [name, data] : before) {
    if (!after.contains(name)) removed.push_back(name);
  }

  if (update) {
    write_file(case_dir / "stdout", got_out);
    write_file(case_dir / "stderr", got_err);
    write_file(case_dir / "exit_code", std::to_string(code) + "\n");
    fs::remove_all(case_dir / "out");
    for (const auto& [name, data] : produced) write_file(case_dir / "out" / name, data);
    std::cout << "updated " << case_dir << " (exit code " << code << ")\n";
  } else {
    ok &= compare("stdout", read_file(case_dir / "stdout").value_or(""), got_out);
    const bool windows_words = console_crlf && fs::exists(case_dir / "stderr.windows");
    std::string want_err =
        read_file(case_dir / (windows_words ? "stderr.windows" : "stderr")).value_or("");
    if (banner_tag) want_err = with_banner_tag(want_err, *banner_tag);
    ok &= compare("stderr", want_err, got_err);
    std::string want_code = read_file(case_dir / "exit_code").value_or("0\n");
    while (!want_code.empty() && (want_code.back() == '\n' || want_code.back() == '\r')) {
      want_code.pop_back();
    }
    ok &= compare("exit code", want_code, std::to_string(code));
    auto want_files = snapshot(case_dir / "out");
    for (const auto& [name, data] : want_files) {
      auto it = after.find(name);
      if (it == after.end()) {
        std::cerr << "MISSING output file " << name << "\n";
        ok = false;
      } else {
        ok &= compare("file " + name, data, it->second);
      }
    }
    for (const auto& [name, data] : produced) {
      if (!want_files.contains(name)) {
        std::cerr << "UNEXPECTED file created or changed: " << name << "\n";
        ok = false;
      }
    }
    for (const std::string& name : removed) {
      std::cerr << "UNEXPECTED removal of input file " << name << "\n";
      ok = false;
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return ok ? 0 : 1;
}
