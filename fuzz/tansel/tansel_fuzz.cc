// SPDX-License-Identifier: MIT
// Fuzz target: the whole preprocessor in-process, on a configuration file of the input's
// raw bytes and the files it names, every file it opens kept inside a scratch folder.
//
// Input: the configuration "tansel.cfg", then for every further file the bytes 0x00 0xFF,
// its name, a line feed and its bytes. The configuration reaches the tool exactly as
// written (carriage returns, 0x1A, odd keywords and names included): the names it reads
// or writes are confined by the open calls the target links (confined_open.h), not by
// changing the input, so a name that leads outside the folder is a file the tool cannot
// open.
//
// What must hold: the exit code is one of the tool's (0, 1, 2, 200), and every file the
// run wrote ends each line with CR LF. With FUZZ_SHOW_CONSOLE set, the target prints what
// the tool wrote on its console, to see what an input does.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "../fuzz_input.h"
#include "confined_open.h"
#include "scratch_dir.h"
#include "tansel.h"

namespace {

const TScratchDir& scratch() {
  static TScratchDir dir;
  static const int folder = [] {
    int handle = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(handle >= 0);
    confine_files_to(handle);
    return handle;
  }();
  (void)folder;
  return dir;
}

// Writes one input file beneath the scratch folder; a name the tool could not open
// either is left out.
void write_input(const std::string& name, std::string_view bytes) {
  int handle = open_confined(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (handle < 0) return;
  while (!bytes.empty()) {
    ssize_t put = ::write(handle, bytes.data(), bytes.size());
    if (put <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  ::close(handle);
}

bool lines_end_with_cr_lf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t feed = bytes.find('\n'); feed != std::string::npos;
       feed = bytes.find('\n', feed + 1)) {
    if (feed == 0 || bytes[feed - 1] != '\r') return false;
  }
  return bytes.empty() || bytes.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TScratchDir& dir = scratch();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::filesystem::remove_all(entry.path());
  }

  constexpr std::string_view SEPARATOR("\0\xFF", 2);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find(SEPARATOR);
  write_input("tansel.cfg", input.substr(0, cut));
  while (cut != std::string_view::npos) {
    input.remove_prefix(cut + SEPARATOR.size());
    cut = input.find(SEPARATOR);
    std::string_view file = input.substr(0, cut);
    size_t feed = file.find('\n');
    if (feed == std::string_view::npos || feed == 0) continue;
    write_input(std::string(file.substr(0, feed)), file.substr(feed + 1));
  }
  take_written_names();

  std::ostringstream out;
  std::ostringstream err;
  int code = tansel_run({}, out, err);
  if (std::getenv("FUZZ_SHOW_CONSOLE") != nullptr) {
    std::fprintf(stderr, "exit code %d\n--- out\n%s--- err\n%s---\n", code, out.str().c_str(),
                 err.str().c_str());
  }
  check(code == 0 || code == 1 || code == 2 || code == 200);
  for (const std::string& name : take_written_names()) {
    check(lines_end_with_cr_lf(dir.path() / name));
  }
  return 0;
}
