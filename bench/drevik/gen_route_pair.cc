// SPDX-License-Identifier: MIT
// Writes an old and a new route file for the comparator benchmark: the given number of
// routings spread over the given number of links, lines of up to ten routed addresses
// in the short net/node form that real files use, and a share of the routings changed in the
// new file (moved to another node or dropped and replaced).
//
//   gen_route_pair <routings> <links> <changed per mille> <old file> <new file>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: gen_route_pair <routings> <links> <changed per mille> <old> <new>\n");
    return 2;
  }
  const long routings = std::atol(argv[1]);
  const long links = std::atol(argv[2]);
  const long per_mille = std::atol(argv[3]);
  std::FILE* old_file = std::fopen(argv[4], "wb");
  std::FILE* new_file = std::fopen(argv[5], "wb");
  if (!old_file || !new_file) return 1;
  std::mt19937_64 random(20261223);
  std::fputs(";\n; routes of 2:5020/50, generated\n;\n", old_file);
  std::fputs(";\n; routes of 2:5020/50, generated\n;\n", new_file);
  const long per_link = routings / links;
  long written = 0;
  for (long link = 0; link < links; ++link) {
    const int zone = 1 + static_cast<int>(link % 4);
    const int link_net = 5000 + static_cast<int>(link / 40);
    const int link_node = 1 + static_cast<int>(link % 40);
    long count = link + 1 == links ? routings - written : per_link;
    written += count;
    std::string old_line, new_line;
    int in_line = 0;
    for (long i = 0; i < count; ++i) {
      if (in_line == 0) {
        char head[64];
        std::snprintf(head, sizeof head, "%d:%d/%d", zone, link_net, link_node);
        old_line = head;
        new_line = head;
      }
      // Nodes of a few nets near the link's own, written net/node.
      int net = link_net + static_cast<int>(i / 25);
      int node = 100 + static_cast<int>(random() % 9000);
      char text[48];
      std::snprintf(text, sizeof text, " %d/%d", net, node);
      old_line += text;
      if (static_cast<long>(random() % 1000) < per_mille) {
        std::snprintf(text, sizeof text, " %d/%d", net, node + 9000);
      }
      new_line += text;
      if (++in_line == 10 || i + 1 == count) {
        old_line += '\n';
        new_line += '\n';
        std::fputs(old_line.c_str(), old_file);
        std::fputs(new_line.c_str(), new_file);
        in_line = 0;
      }
    }
  }
  return std::fclose(old_file) | std::fclose(new_file);
}
