// SPDX-License-Identifier: MIT
// Fuzz target: the whole preprocessor in-process, on a configuration file of the input's
// raw bytes and the files it names, every file it opens held in memory.
//
// Input: the configuration "tansel.cfg", then for every further file the bytes 0x00 0xFF,
// its name, a line feed and its bytes. The configuration reaches the tool exactly as
// written (carriage returns, 0x1A, odd keywords and names included). Its files are
// confined by the opener the run is given: every name it reads or writes is a file in
// memory, so no name leads anywhere on the disk; a name not given is a file the tool
// cannot open.
//
// What must hold: the exit code is one of the tool's (0, 1, 2, 200); every output file
// the run made ends each line with CR LF; a run that ends with 0 finished every output
// it made. With FUZZ_SHOW_CONSOLE set, the target prints what the tool wrote on its
// console, to see what an input does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "../fuzz_input.h"
#include "memory_files.h"
#include "tansel.h"

namespace {

bool lines_end_with_cr_lf(const std::string& bytes) {
  for (size_t feed = bytes.find('\n'); feed != std::string::npos;
       feed = bytes.find('\n', feed + 1)) {
    if (feed == 0 || bytes[feed - 1] != '\r') return false;
  }
  return bytes.empty() || bytes.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryFiles files;
  constexpr std::string_view SEPARATOR("\0\xFF", 2);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find(SEPARATOR);
  files.files["tansel.cfg"] = input.substr(0, cut);
  while (cut != std::string_view::npos) {
    input.remove_prefix(cut + SEPARATOR.size());
    cut = input.find(SEPARATOR);
    std::string_view file = input.substr(0, cut);
    size_t feed = file.find('\n');
    if (feed == std::string_view::npos || feed == 0) continue;
    files.files[std::string(file.substr(0, feed))] = file.substr(feed + 1);
  }

  std::ostringstream out;
  std::ostringstream err;
  int code = tansel_run({}, out, err, files);
  if (std::getenv("FUZZ_SHOW_CONSOLE") != nullptr) {
    std::fprintf(stderr, "exit code %d\n--- out\n%s--- err\n%s---\n", code, out.str().c_str(),
                 err.str().c_str());
  }
  check(code == TANSEL_OK || code == TANSEL_MAIN_AKA_ERROR || code == TANSEL_FILE_FAILED ||
        code == TANSEL_OUT_OF_MEMORY);
  for (const std::string& name : files.created) check(lines_end_with_cr_lf(files.files[name]));
  if (code == TANSEL_OK) check(files.finished.size() == files.created.size());
  return 0;
}
