// SPDX-License-Identifier: MIT
// The SBBSecho reader of rou check on files in memory: the node sections and their Routes,
// the levels that decide an address, includes, and what makes a file no configuration.
#include "sbbsecho_ini.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "memory_files.h"

namespace {

// The reading as one text: a line per node section, then the BSO line, the notes, the
// trouble.
//   ini:3 [node:2:5020/1] -> 2:5020/9      a section with its Route
std::string summary(const TSbbsechoIni& ini) {
  std::string s;
  for (const TSbbsechoNode& n : ini.nodes) {
    s += n.place.file + ":" + std::to_string(n.place.line) + " " + n.text;
    // A section without a Route gets no arrow, which tells it from one whose Route is its own
    // address.
    if (n.route) s += " -> " + config_address_text(*n.route);
    s += "\n";
  }
  if (ini.no_bso) s += "no BSO at " + std::to_string(ini.no_bso->line) + "\n";
  for (const TConfigNote& n : ini.notes) {
    s += n.place.file + ":" + std::to_string(n.place.line) + " note: " + n.text + "\n";
  }
  if (ini.trouble) s += *ini.trouble + "\n";
  return s;
}

// The first pair is the file to read and the others can be reached by !include, so the list must
// not be empty.
std::string read_files(const std::vector<std::pair<std::string, std::string>>& files) {
  TMemoryFiles memory;
  for (const auto& [name, text] : files) memory.files[name] = text;
  return summary(read_sbbsecho_ini(memory, files.front().first));
}

// Runs whole configurations through the reader and compares the full summary, so the order of
// sections and notes is tested along with their content.
TEST(SbbsechoIniRead, NodeSectionsRoutesAndIncludes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* want;
  };
  // In the first case the Route lines under [BinkP] and [archive:ZIP] must reach no node, and of
  // the two under 2:5020/1 the first wins. In the repeat case 2:5020/1 gets no note, as both
  // sections lead to the node itself, while 2:ALL does: one copy has a Route and the other has no
  // hop. The cases that end in trouble also show that sections read before it are kept.
  const std::vector<Case> cases = {
      {"node sections among others, keys and names in any case, comments, the domain aside",
       {{"ini",
         "; SBBSecho\nInbound = ../fido/nonsecure\n[BinkP]\n\tRoute = 2:5020/99\n"
         "[node:2:5020/1]\n\tPacketPwd = X\n\troute = 2:5020/9\n\tRoute = 2:5020/8\n"
         "# a comment\n[NODE:2:5020/2.3@fidonet]\n[node:1:ALL]\n ROUTE\t=  1:1/1@fidonet \n"
         "[node:ALL]\n[archive:ZIP]\nRoute = 2:5020/7\n"}},
       "ini:5 [node:2:5020/1] -> 2:5020/9\nini:10 [NODE:2:5020/2.3@fidonet]\n"
       "ini:11 [node:1:ALL] -> 1:1/1\nini:13 [node:ALL]\n"},
      {"an included file, read where its line stands, relative to the file naming it",
       {{"/etc/sbbs/ini", "[node:2:5020/1]\n!include more.ini\n[node:2:5020/3]\n"},
        {"/etc/sbbs/more.ini", "[node:2:5020/2]\nRoute = 2:5020/1\n"}},
       "/etc/sbbs/ini:1 [node:2:5020/1]\n/etc/sbbs/more.ini:1 [node:2:5020/2] -> 2:5020/1\n"
       "/etc/sbbs/ini:3 [node:2:5020/3]\n"},
      {"BinkleyStyleOutbound off in the root section only; on again by a later line",
       {{"ini", "BinkleyStyleOutbound = false\n[node:2:5020/1]\nBinkleyStyleOutbound = true\n"}},
       "ini:2 [node:2:5020/1]\nno BSO at 1\n"},
      {"BinkleyStyleOutbound on after off",
       {{"ini", "BinkleyStyleOutbound = no\nBinkleyStyleOutbound = yes\n"}},
       ""},
      {"what rou cannot read is a note",
       {{"ini", "[node:2:ALL/7]\n[node:2:5020/1]\nRoute = 2:ALL\n[node:]\nRoute = x\n!include\n"}},
       "ini:2 [node:2:5020/1]\n"
       "ini:1 note: [node:2:ALL/7]: not an address rou reads\n"
       "ini:3 note: Route = 2:ALL: not an address rou reads\n"
       "ini:6 note: !include without a file name\n"},
      {"a node section again: a note only when its Route differs",
       {{"ini",
         "[node:2:5020/1]\n[node:2:5020/1]\nRoute = 2:5020/1\n[node:2:5020/2]\n"
         "[node:2:5020/2]\nRoute = 2:5020/1\n[node:2:ALL]\nRoute = 2:5020/1\n[node:2:ALL]\n"}},
       "ini:1 [node:2:5020/1]\nini:2 [node:2:5020/1] -> 2:5020/1\nini:4 [node:2:5020/2]\n"
       "ini:5 [node:2:5020/2] -> 2:5020/1\nini:7 [node:2:ALL] -> 2:5020/1\nini:9 [node:2:ALL]\n"
       "ini:5 note: [node:2:5020/2] again, with another Route than at ini:4\n"
       "ini:9 note: [node:2:ALL] again, with another Route than at ini:7\n"},
      {"a line that is no INI: no SBBSecho configuration",
       {{"ini", "[node:2:5020/1]\nlink hub\n"}},
       "ini:1 [node:2:5020/1]\n"
       "rou: ini:2: neither a [section], a key = value nor a comment: not an SBBSecho "
       "configuration\n"},
      {"a section without its bracket",
       {{"ini", "[node:2:5020/1\n"}},
       "rou: ini:1: a section without its ]: not an SBBSecho configuration\n"},
      {"an include loop",
       {{"a", "!include b\n"}, {"b", "[node:1:1/1]\n!include a\n"}},
       "b:1 [node:1:1/1]\nrou: b:2: the include of a makes a loop\n"},
      {"an include that cannot be read",
       {{"a", "!include /none\n"}},
       "rou: a:1: cannot read /none: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, since all of them share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_files(c.files));
  }
}

// The section that decides an address: its own, then the point, node, net and zone
// wildcards, the first of a level in the file, whatever the file's order.
TEST(SbbsechoIniRead, TheLevelsDecideAnAddress) {
  TMemoryFiles files;
  files.files["ini"] =
      "[node:ALL]\n[node:2:ALL]\n[node:2:5020/ALL]\n[node:2:5020/1.ALL]\n[node:2:5020/1]\n"
      "[node:2:5020/ALL]\n[node:2:5020/1.2]\n";
  // Kept in a variable because the nodes found below point into it.
  const TSbbsechoIni ini = read_sbbsecho_ini(files, "ini");
  ASSERT_FALSE(ini.trouble);
  // The number is the line of the section expected to decide. 2:5020/1.3 gives 4, not 5: an exact
  // section does not cover the node's points. 2:5020/7 gives 3, the earlier of the two net
  // wildcards, and 2:5020/1.0 gives 5, since point 0 is the node itself.
  const std::pair<const char*, uint32_t> cases[] = {
      {"2:5020/1", 5}, {"2:5020/1.2", 7}, {"2:5020/1.3", 4}, {"2:5020/7", 3},
      {"2:5030/1", 2}, {"3:1/1", 1},      {"2:5020/1.0", 5},
  };
  for (const auto& [address, line] : cases) {
    SCOPED_TRACE(address);
    // The parse result is used unchecked, so an address added to the table must be one that
    // parses.
    const TSbbsechoNode* node = sbbsecho_node_of(ini, *parse_config_address(address));
    // Must end the test on null, as the next line reads through the pointer.
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(line, node->place.line);
  }
  // With no wildcard left in the file, an address of another node has no section to fall back on.
  files.files["ini"] = "[node:2:5020/1]\n";
  // The configuration is a temporary here, so the returned pointer is compared with null and not
  // followed.
  EXPECT_EQ(nullptr,
            sbbsecho_node_of(read_sbbsecho_ini(files, "ini"), *parse_config_address("2:5020/2")));
}

}  // namespace
