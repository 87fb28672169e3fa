// SPDX-License-Identifier: MIT
// Writes a preprocessor benchmark set into a folder: tansel.cfg and its route files.
//
//   gen_tansel net <nets> <folder>           a network of <nets> nets
//   gen_tansel chain <levels> <folder> [tree]  one chain, each node routing the next
//
// A network of 2,000 nets holds 1,002,201 nodes and 1,000,200 links: 200 direct links,
// and per net an "All" address and a hub routed by one direct link, 449 nodes routed by
// the hub, and a chain of 50 nodes that only the net's "All" address reaches. The nets
// are spread over four route files.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int DIRECT_LINKS = 200;
constexpr int NODES_PER_NET = 500;
constexpr int HUB_ROUTED = 450;  // the hub routes nodes 2 to 450
constexpr int FILES = 4;

// The number of the k-th net. Net 5000 holds the direct links and 5020 the main address,
// so the generated nets pass over both numbers (which only networks of more than 4,900
// nets reach): otherwise a large network would route the links themselves.
int net_number(int k) {
  int number = 100 + k;
  if (number >= 5000) ++number;
  if (number >= 5020) ++number;
  return number;
}

int network(int nets, const std::string& folder) {
  std::ofstream cfg(folder + "/tansel.cfg", std::ios::binary);
  cfg << "; benchmark network of " << nets << " nets\nmainaka 2:5020/50\nlinks";
  for (int i = 1; i <= DIRECT_LINKS; ++i) cfg << " 2:5000/" << i;
  cfg << "\n";
  for (int f = 0; f < FILES; ++f) {
    const std::string name = "net" + std::to_string(f).append(".rou");
    cfg << "readfile " << name << "\n";
    std::ofstream rou(std::string(folder).append("/").append(name), std::ios::binary);
    for (int k = f; k < nets; k += FILES) {
      std::string net = std::to_string(1 + k % 3) + ":" + std::to_string(net_number(k));
      rou << "; net " << net << "\n";
      rou << "2:5000/" << 1 + k % DIRECT_LINKS << " " << net << "/1 " << net << "/All\n";
      for (int node = 2; node <= HUB_ROUTED; node += 20) {
        rou << net << "/1";
        for (int n = node; n < node + 20 && n <= HUB_ROUTED; ++n) rou << " " << n;
        rou << "\n";
      }
      for (int node = HUB_ROUTED + 1; node < NODES_PER_NET; ++node) {
        rou << net << "/" << node << " " << node + 1 << "\n";
      }
    }
  }
  cfg << "writefile out.rou\ntreefile out.tre\n";
  return 0;
}

int chain(int levels, const std::string& folder, bool tree) {
  std::ofstream cfg(folder + "/tansel.cfg", std::ios::binary);
  cfg << "mainaka 2:5020/50\nlinks 2:1/1\nreadfile chain.rou\nwritefile out.rou\n";
  if (tree) cfg << "treefile out.tre\n";
  std::ofstream rou(folder + "/chain.rou", std::ios::binary);
  for (int i = 1; i < levels; ++i) rou << "2:1/" << i << " 2:1/" << i + 1 << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "net") return network(std::atoi(argv[2]), argv[3]);
  if (argc >= 4 && std::string(argv[1]) == "chain") {
    return chain(std::atoi(argv[2]), argv[3], argc > 4 && std::string(argv[4]) == "tree");
  }
  std::fprintf(stderr, "usage: gen_tansel net <nets> <folder> | chain <levels> <folder> [tree]\n");
  return 1;
}
