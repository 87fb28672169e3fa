// SPDX-License-Identifier: MIT
// Fuzz target of varnholt: runs the whole tool in-process on a nodelist made of the
// input's bytes. The first byte picks the options (-q, -0, -o, -o naming the nodelist)
// and whether the nodelist comes through a pipe instead of a regular file; the second the
// number of masks; each mask is a length byte and that many bytes; the rest is the
// nodelist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pipe_feeder.h"
#include "scratch_dir.h"
#include "varnholt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TScratchDir dir;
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

  // The rest is the nodelist, in a file or through a pipe.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + at, size - at);
  std::unique_ptr<TPipeFeeder> pipe;
  std::string nodelist = dir.file("NODELIST.001");
  if (options & 16) {
    pipe = std::make_unique<TPipeFeeder>(std::string(bytes));
    nodelist = pipe->path();
  } else {
    dir.write("NODELIST.001", bytes);
  }

  std::vector<std::string> args;
  if (options & 1) args.emplace_back("-q");
  if (options & 2) args.emplace_back("-0");
  if (options & 4) args.push_back("-o" + dir.file("map.rou"));
  if (options & 8) args.push_back("-o" + nodelist);  // the nodelist itself: refused
  args.push_back(nodelist);
  args.insert(args.end(), masks.begin(), masks.end());
  std::ostringstream out, err;
  int code = varnholt_run(args, out, err);
  if (code != 0 && code != 1 && code != 8) std::abort();
  // Every console message ends with a line feed (progress lines with a CR).
  const std::string& text = err.str();
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') std::abort();
  return 0;
}
