// SPDX-License-Identifier: MIT
// Writes a realistic nodelist of about the given size for the varnholt benchmark: a
// comment prologue, then zones of regions of nets, each net with nodes under its host and
// 0 to 2 hubs with their nodes, Pvt, Hold and Down entries and the odd comment. The
// proportions follow a published world list (about one hub per net, some 6 nodes per
// hub, about half of all nodes listed under hubs). CR LF line ends and one final 0x1A.
//
//   varnholt_gen_nodelist <output-file> <megabytes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small fixed-seed generator, so every run writes the same list.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

const char* const PLACES[] = {"Moscow",    "Berlin",   "Amsterdam", "Sydney", "Los_Angeles",
                              "Sao_Paulo", "Helsinki", "Prague",    "Kyiv",   "Toronto"};
const char* const WORDS[] = {"Station", "BBS",  "Point", "Node",    "Gate",
                             "Box",     "Mail", "Echo",  "Archive", "Line"};
const char* const NAMES[] = {"Ivan_Petrov",  "Anna_Weber", "John_Smith", "Maria_Silva",
                             "Jan_de_Vries", "Eva_Novak",  "Olga_Sokol", "Kim_Lee"};
const char* const FLAGS[] = {"CM,XA,V34,V42B", "XA,V32B,V42B", "CM,IBN,INA:fido.example.org",
                             "CM,XW,IBN,ITN",  "MO,XX",        "CM,XA,V90C,IBN:binkp.example.net"};

struct Writer {
  FILE* file = nullptr;
  Random random;
  uint64_t written = 0;

  void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    written += text.size() + 2;
  }
  void entry(const char* keyword, int number) {
    std::string text = keyword;
    text += std::to_string(number) + ",";
    text += PLACES[random.below(10)];
    text += "_";
    text += WORDS[random.below(10)];
    text += ",";
    text += PLACES[random.below(10)];
    text += ",";
    text += NAMES[random.below(8)];
    text += ",7-" + std::to_string(100 + random.below(900)) + "-" +
            std::to_string(1000000 + random.below(9000000)) + ",33600,";
    text += FLAGS[random.below(6)];
    line(text);
  }
  // An ordinary node, now and then a Pvt, Hold or Down one.
  void node(int number) {
    int kind = random.below(20);
    entry(kind == 0 ? "Pvt," : kind == 1 ? "Hold," : kind == 2 ? "Down," : ",", number);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnholt_gen_nodelist <output-file> <megabytes>\n");
    return 2;
  }
  uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1000000u;
  Writer w;
  w.file = std::fopen(argv[1], "wb");
  if (w.file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::setvbuf(w.file, nullptr, _IOFBF, 1 << 20);
  w.line(";A Benchmark Nodelist for Friday, January 1, 2027 -- Day number 001 : 00000");
  for (int i = 0; i < 40; ++i) w.line(";A " + std::string(60 + i % 10, '-'));
  // Zones hold regions, regions hold nets; net numbers stay within 5 digits by spreading
  // the nets over enough zones.
  int zone = 0;
  while (w.written < target) {
    ++zone;
    w.entry("Zone,", zone);
    for (int n = 1; n <= 3; ++n) w.node(n);
    for (int region = 10; region < 100 && w.written < target; region += 1 + w.random.below(3)) {
      w.entry("Region,", region);
      w.node(1);
      w.node(2);
      int first = region * 1000;
      for (int net = first; net < first + 1000 && w.written < target;
           net += 1 + w.random.below(8)) {
        w.entry("Host,", net);
        int number = 1;
        for (int i = w.random.below(11); i > 0; --i) w.node(number++);
        if (w.random.below(6) == 0) w.line(";S " + std::string(40, '='));
        int hubs = w.random.below(3);
        for (int hub = 1; hub <= hubs; ++hub) {
          w.entry("Hub,", hub * 100);
          for (int i = 2 + w.random.below(10); i > 0; --i) w.node(hub * 100 + number++);
        }
      }
    }
  }
  std::fputc(0x1A, w.file);
  return std::fclose(w.file) == 0 ? 0 : 1;
}
