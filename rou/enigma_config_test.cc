// SPDX-License-Identifier: MIT
// The ENiGMA reader of rou check on files in memory: the keys of scannerTossers.ftn_bso.nodes
// in Hjson's forms, the includes, the patterns, and the files that are no Hjson object.
#include "enigma_config.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "memory_files.h"

namespace {

// Flattens one reading into text, so that a case can check nodes, notes and trouble with a single
// comparison. The first pair is the main file and must exist, because front() is taken from the
// list; the other files count only when an include leads to them.
std::string read_files(const std::vector<std::pair<std::string, std::string>>& files) {
  // A fresh set of files for each call keeps one case's files out of the next.
  TMemoryFiles memory;
  for (const auto& [name, text] : files) memory.files[name] = text;
  const TEnigmaConfig config = read_enigma_config(memory, files.front().first);
  std::string s;
  // Nodes come first, then notes, then the trouble, whatever their order in the file, so an
  // expected text must be grouped the same way. Within a group the reader's own order stays and is
  // thereby tested.
  for (const TEnigmaNode& n : config.nodes) {
    s += n.place.file + ":" + std::to_string(n.place.line) + " " + n.key + "\n";
  }
  for (const TConfigNote& n : config.notes) {
    s += n.place.file + ":" + std::to_string(n.place.line) + " note: " + n.text + "\n";
  }
  // The trouble carries its file and line in its own text, so no place is put before it.
  if (config.trouble) s += *config.trouble + "\n";
  return s;
}

TEST(EnigmaConfigRead, NodesKeysInHjsonsForms) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // Where this holds only a "rou:" line, the case also demands that no nodes are reported beside
    // the trouble, even if a nodes key stood before the place that failed.
    const char* want;
  };
  const std::vector<Case> cases = {
      {"Hjson: no outer braces, comments, quoteless values to the line end, ''' strings, "
       "commas optional, nodes elsewhere not counted",
       {{"c",
         "# ENiGMA\ngeneral: {\n  boardName: My BBS, with commas\n}\n/* a\n comment */\n"
         "scannerTossers: {\n  nodes: { \"9:9/9\": {} }\n  ftn_bso: {\n"
         "    schedule: {\n      export: every 1 hours or @immediate\n    }\n"
         "    motd: '''\n      nodes: { \"8:8/8\": {} }\n      '''\n"
         "    nodes: {\n      \"21:*\": { packetType: 2+\n      }\n"
         "      '21:1/100': { packetPassword: \"x}y\", encoding: \"cp437\" }\n"
         "      \"2:5020/10\": {}\n      \"1:1/1@fidonet\" : { archiveType: zip\n }, // one\n"
         "    }\n    netMail: { routes: { \"*\": { address: \"21:1/100\" } } }\n  }\n}\n"}},
       "c:17 21:*\nc:19 21:1/100\nc:20 2:5020/10\nc:21 1:1/1@fidonet\n"},
      {"JSON with the outer braces, numbers and literals before a separator",
       {{"c",
         "{\"scannerTossers\": {\"ftn_bso\": {\"packetTargetByteSize\": 512000, \"on\": true,"
         " \"nodes\": {\"2:5020/*\": {\"packetType\": \"2+\"}, \"2:*\": {}}}}}\n"}},
       "c:1 2:5020/*\nc:1 2:*\n"},
      {"includes, beside the file that names them, each with its own nodes",
       {{"/e/config.hjson", "includes: [\n  ftn.hjson\n  \"more/nodes.hjson\"\n]\n"},
        {"/e/ftn.hjson", "scannerTossers: { ftn_bso: { nodes: { \"2:5020/1\": {} } } }\n"},
        {"/e/more/nodes.hjson",
         "scannerTossers: { ftn_bso: { nodes: {\n \"2:5020/2\": {}\n} } }\n"}},
       "/e/ftn.hjson:1 2:5020/1\n/e/more/nodes.hjson:2 2:5020/2\n"},
      {"a key rou cannot read is a note",
       {{"c", "scannerTossers: { ftn_bso: { nodes: {\n  uplink: {}\n  \"2\": {}\n} } }\n"}},
       "c:2 note: the nodes key uplink: not an address rou reads\n"
       "c:3 note: the nodes key 2: not an address rou reads\n"},
      {"the keys in arrays are not the configuration's: an array is no object of keys",
       {{"c",
         "includes: [ [ \"x\" ] ]\nscannerTossers: [\n { ftn_bso: { nodes: { \"1:1/1\": {} } } }\n]"
         "\n"}},
       "rou: c: no scannerTossers.ftn_bso: not an ENiGMA configuration of FTN mail\n"},
      {"no ftn_bso: no ENiGMA configuration of FTN mail",
       {{"c", "menus: {}\n"}},
       "rou: c: no scannerTossers.ftn_bso: not an ENiGMA configuration of FTN mail\n"},
      {"a quoteless value takes the brace: the object does not end",
       {{"c",
         "scannerTossers: {\n  ftn_bso: { nodes: { \"2:5020/1\": { encoding: cp437 } } }\n"
         "}\n"}},
       "rou: c:2: an object that no } ends (the quoteless value on line 2 runs to the end of the "
       "line, its bracket too): not an Hjson configuration\n"},
      {"a key without its colon",
       {{"c", "scannerTossers: {\n  ftn_bso\n}\n"}},
       "rou: c:3: a : expected after the key: not an Hjson configuration\n"},
      {"an array for the whole file",
       {{"c", "[1, 2]\n"}},
       "rou: c:1: an array where the configuration object begins: not an Hjson configuration\n"},
      {"a string that does not end",
       {{"c", "a: \"x\n"}},
       "rou: c:1: a line end inside a quoted string: not an Hjson configuration\n"},
      {"a comment that does not end",
       {{"c", "a: 1\n/* x\n"}},
       "rou: c:2: a comment that no */ ends: not an Hjson configuration\n"},
      {"a brace too many",
       {{"c", "{ a: 1\n}\n}\n"}},
       "rou: c:3: text after the configuration object: not an Hjson configuration\n"},
      {"an include loop",
       {{"c", "includes: [ \"c\" ]\n"}},
       "rou: c:1: the include of c makes a loop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_files(c.files));
  }

  // Nesting far deeper than any configuration is the trouble, not a deep stack.
  const std::string deep = std::string(100000, '[');
  // None of the brackets is closed, so the depth limit has to stop the reading before the end of
  // the text is met: otherwise the message would be a different one.
  EXPECT_EQ("rou: c:1: arrays nested too deep: not an Hjson configuration\n",
            read_files({{"c", "a: " + deep}}));
}

// Checks each pattern from both sides, since one that covers too much would pass on covered
// addresses alone. A point left out differs from a point of 0: 21:1/100 covers 21:1/100.1, but
// 21:1/100.0 does not.
TEST(EnigmaConfigRead, Patterns) {
  struct Case {
    const char* pattern;
    // Both lists are separated by blanks, and an empty one checks nothing, as for "*", which
    // leaves no address uncovered.
    const char* covered;      // addresses the pattern covers
    const char* not_covered;  // and some it does not
  };
  const Case cases[] = {
      {"*", "1:1/1 2:5020/1.5", ""},
      {"21:*", "21:1/100 21:2/3.4", "2:5020/1"},
      {"21:1/*", "21:1/100 21:1/2.3", "21:2/1"},
      {"21:1/100", "21:1/100 21:1/100.1", "21:1/101"},
      {"21:1/100.*", "21:1/100 21:1/100.7", "21:1/1"},
      {"21:1/100.0", "21:1/100", "21:1/100.1"},
      {"21:*/100", "21:1/100 21:7/100.2", "21:1/101"},
      {"21:1/100@fsxnet", "21:1/100", "21:1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::optional<TConfigPattern> p = parse_enigma_pattern(c.pattern);
    // Ends the test at a pattern that is not read, because p is dereferenced below.
    ASSERT_TRUE(p);
    std::string_view list = c.covered;
    std::string_view word;
    // Each step takes one word off the front of list, a view, so the case itself stays unchanged.
    // The words must be addresses that parse_config_address reads, as its result is dereferenced
    // at once.
    while (next_config_word(list, word))
      EXPECT_TRUE(p->covers(*parse_config_address(word))) << word;
    list = c.not_covered;
    while (next_config_word(list, word))
      EXPECT_FALSE(p->covers(*parse_config_address(word))) << word;
  }
  // In turn: a zone without its colon, a zone that is no number, a second point, an empty text, a
  // node number too large and an empty net. A part may be left out only from the end, so 21:* is a
  // pattern and 21:/1 is not.
  for (const char* bad : {"21", "x:1/1", "21:1/1.1.1", "", "21:1/99999", "21:/1"}) {
    EXPECT_FALSE(parse_enigma_pattern(bad)) << bad;
  }
}

}  // namespace
