// SPDX-License-Identifier: MIT
// Fuzz target of varnholt: runs the whole tool in-process on a nodelist made of the
// input's bytes, its files held in memory. The first byte picks the options (-q, -0, -o,
// -o naming the nodelist) and whether the nodelist is read as a pipe instead of a regular
// file; the second the number of masks; each mask is a length byte and that many bytes;
// the rest is the nodelist.
//
// What must hold: the exit code is one of 0, 1 and 8; every console text ends with a
// line feed (progress with a CR); the nodelist is never written over; a run that ends
// with 0 and -o finished its map file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz_input.h"
#include "memory_files.h"
#include "varnholt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  uint8_t options = next();
  int mask_count = next() % 4;
  std::vector<std::string> masks;
  if (mask_count == 0) masks.emplace_back("all:all");
  for (int i = 0; i < mask_count; ++i) {
    size_t length = next() % 12;
    std::string mask;
    for (size_t j = 0; j < length && at < size; ++j) {
      char c = static_cast<char>(next());
      mask += c == '\0' ? 'x' : c;
    }
    masks.push_back(mask);
  }

  // The rest is the nodelist, as a regular file or as a pipe.
  const std::string bytes(reinterpret_cast<const char*>(data) + at, size - at);
  TMemoryFiles files;
  const std::string nodelist = "NODELIST.001";
  files.files[nodelist] = bytes;
  if (options & 16) files.pipes.insert(nodelist);

  std::vector<std::string> args;
  if (options & 1) args.emplace_back("-q");
  if (options & 2) args.emplace_back("-0");
  if (options & 4) args.emplace_back("-omap.rou");
  if (options & 8) args.push_back("-o" + nodelist);  // the nodelist itself: refused
  args.push_back(nodelist);
  args.insert(args.end(), masks.begin(), masks.end());
  std::ostringstream out, err;
  int code = varnholt_run(args, out, err, files);
  check(code == VARNHOLT_OK || code == VARNHOLT_USAGE || code == VARNHOLT_FATAL);
  // Every console message ends with a line feed (progress lines with a CR).
  const std::string& text = err.str();
  check(text.empty() || text.back() == '\n' || text.back() == '\r');
  check(files.files[nodelist] == bytes);
  if (code == VARNHOLT_OK && (options & 12) == 4) check(files.finished.size() == 1);
  return 0;
}
