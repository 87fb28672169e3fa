// Fuzz target of varnholt: runs the whole tool in-process on a nodelist made of the
// input's bytes. The first byte picks the options (-q, -0, -o), the second the number of
// masks; each mask is a length byte and that many bytes; the rest is the nodelist.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "varnholt.h"

namespace {

std::string scratch_dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/varnholt_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  uint8_t options = next();
  int mask_count = next() % 4;
  std::vector<std::string> args;
  if (options & 1) args.push_back("-q");
  if (options & 2) args.push_back("-0");
  const std::string dir = scratch_dir();
  const std::string nodelist = dir + "/NODELIST.001";
  if (options & 4) args.push_back("-o" + dir + "/map.rou");
  if (options & 8) args.push_back("-o" + nodelist);  // the nodelist itself: refused
  args.push_back(nodelist);
  if (mask_count == 0) args.push_back("all:all");
  for (int i = 0; i < mask_count; ++i) {
    size_t length = next() % 12;
    std::string mask;
    for (size_t j = 0; j < length && at < size; ++j) {
      char c = static_cast<char>(next());
      mask += c == '\0' ? 'x' : c;
    }
    args.push_back(mask);
  }
  {
    std::ofstream file(nodelist, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(size - at));
  }
  std::ostringstream out, err;
  int code = varnholt_run(args, out, err);
  if (code != 0 && code != 1 && code != 8) std::abort();
  // Every console message ends with a line feed (progress lines with a CR).
  const std::string& text = err.str();
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') std::abort();
  return 0;
}
