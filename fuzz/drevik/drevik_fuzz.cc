// SPDX-License-Identifier: MIT
// Fuzz target: the whole comparator on an old and a new route file cut from the input,
// both held in memory. The first two bytes choose where the input is cut. Besides not
// crashing, the exit code must say whether any report line was written, and the report
// ends with an empty line.
#include <cstdint>
#include <sstream>
#include <string>

#include "drevik.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) % (bytes.size() + 1);
  TMemoryFiles files;
  files.files["old.rou"] = bytes.substr(0, cut);
  files.files["new.rou"] = bytes.substr(cut);

  std::ostringstream out, err;
  int code = drevik_run({"old.rou", "new.rou"}, out, err, files);
  const std::string report = out.str();
  if (report.empty() || report.back() != '\n') __builtin_trap();
  if (code != (report.size() > 1 ? DREVIK_CHANGES_FOUND : DREVIK_NO_CHANGES)) __builtin_trap();
  if (report.size() > 1 && report.compare(0, 9, "link via ") != 0) __builtin_trap();
  return 0;
}
