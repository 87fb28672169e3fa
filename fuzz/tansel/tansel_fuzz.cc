// Fuzz target: runs the whole preprocessor in-process on a configuration file and a route
// file made from the input bytes, in a scratch folder of its own.
//
// The input is the configuration, then the bytes 0x00 0xFF, then the route file "r.rou"
// (without the separator both files get the whole input). File names on "readfile",
// "writefile" and "treefile" lines lose their "/" so that every file a run opens or
// writes stays inside the scratch folder (and no run reads a device that never ends).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tansel.h"
#include "text_file.h"

namespace {

std::filesystem::path scratch;

// Whether the configuration line is a "readfile", "writefile" or "treefile" line,
// found the way the tool finds its keyword.
bool names_a_file(std::string_view line) {
  std::string_view keyword;
  if (line.empty() || line.front() == ';' || !next_token(line, keyword)) return false;
  std::string word(keyword);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "readfile" || word == "writefile" || word == "treefile";
}

// The configuration as the tool will read it (carriage returns dropped, 0x1A ends it),
// with "/" taken out of the lines that name files.
std::string confined(std::string_view config) {
  TMemorySource source(config);
  TTextLineReader lines(source);
  std::string out;
  std::string_view line;
  while (lines.next_line(line)) {
    size_t start = out.size();
    out += line;
    if (names_a_file(line)) {
      for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '/') out[i] = '_';
      }
    }
    out += '\n';
  }
  return out;
}

void write(const std::string& name, std::string_view bytes) {
  std::ofstream(scratch / name, std::ios::binary).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/tansel_fuzz.XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  scratch = tmpl;
  if (chdir(tmpl) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view config = input;
  std::string_view routes = input;
  size_t cut = input.find(std::string_view("\0\xFF", 2));
  if (cut != std::string_view::npos) {
    config = input.substr(0, cut);
    routes = input.substr(cut + 2);
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
    std::filesystem::remove_all(entry.path());
  }
  write("tansel.cfg", confined(config));
  write("r.rou", routes);
  std::ostringstream out;
  std::ostringstream err;
  int code = tansel_run({}, out, err);
  if (code != 0 && code != 1 && code != 2 && code != 200) std::abort();
  return 0;
}
