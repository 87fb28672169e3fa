// SPDX-License-Identifier: MIT
// rou check's command line with each tosser, on files in memory: the option reaches that
// tosser's reader, a configuration that is none of that tosser's is trouble, and the
// options that do not go together are usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "rou.h"
#include "tool_run.h"

namespace {

constexpr const char* ROUTES = "2:5020/50 2:5020/10\n2:5020/10 2:5020/11 2:5021/All\n";

// Each tosser comes twice: once with a configuration that covers 2:5020/10 and must stay silent,
// once with one that does not and must give exactly one line.
TEST(RouCheck, EachTossersConfigurationAndItsOneFinding) {
  struct Case {
    const char* option;
    // Only the first name goes on the command line. The fidogate reader has to find passwd and
    // packing by itself.
    std::vector<std::pair<const char*, const char*>> files;  // the first is the option's
    const char* out;
  };
  // In the ENiGMA pair the key 2:* sets zone 2 and leaves net, node and point open, so it covers
  // 2:5020/10; 1:* differs in the zone and does not.
  const std::vector<Case> cases = {
      {"--sbbsecho", {{"c", "[node:2:5020/10]\n"}}, ""},
      {"--sbbsecho",
       {{"c", "[node:2:5020/1]\n"}},
       "r:2: the next hop 2:5020/10 has no [node:] section in c: SBBSecho sends its mail "
       "without a packet password\n"},
      {"--fidogate",
       {{"fidogate.conf", "Address 2:5020/50\n"},
        {"passwd", "packet 2:5020/10 X\n"},
        {"packing", "pack zip *\n"}},
       ""},
      {"--fidogate",
       {{"fidogate.conf", "Address 2:5020/50\n"}, {"passwd", ""}, {"packing", "pack zip *\n"}},
       "r:2: the next hop 2:5020/10 has no packet password in passwd: fidogate's packets for it "
       "go without one\n"},
      {"--squish", {{"c", "Address 2:5020/50\nPassword 2:5020/10 x\n"}}, ""},
      {"--squish",
       {{"c", "Address 2:5020/50\n"}},
       "r:2: the next hop 2:5020/10 has no Password line in c: Squish sends its packets "
       "without a password\n"},
      {"--enigma", {{"c", "scannerTossers: { ftn_bso: { nodes: { \"2:*\": {} } } }\n"}}, ""},
      {"--enigma",
       {{"c", "scannerTossers: { ftn_bso: { nodes: { \"1:*\": {} } } }\n"}},
       "r:2: the next hop 2:5020/10 is covered by no key of scannerTossers.ftn_bso.nodes in c: "
       "ENiGMA has no packet password, packet type or archive type for it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.out);
    // New for each case, so that no file of an earlier case can satisfy a later one.
    TMemoryFiles files;
    files.files["r"] = ROUTES;
    for (const auto& [name, text] : c.files) files.files[name] = text;
    const TToolRun run = run_tool(
        rou_run, {"check", "--aka", "2:5020/50", c.option, c.files.front().first, "r"}, files);
    // The exit code follows from the expected output: empty text means 0, a finding means 1.
    EXPECT_EQ(*c.out == '\0' ? 0 : 1, run.code) << run.err;
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(files.created.empty());
  }
}

// A configuration of another tosser is no configuration of this one: exit 2, one message.
TEST(RouCheck, AnotherTossersConfigurationIsTrouble) {
  TMemoryFiles files;
  files.files["r"] = ROUTES;
  files.files["hpt"] = "link hub\naka 2:5020/10\n";
  files.files["hjson"] = "scannerTossers: { ftn_bso: { nodes: {} } }\n";
  struct Case {
    const char* option;
    const char* file;
    const char* err;
  };
  // The messages show where each reader gives up. For ENiGMA, link is read as a key and the h of
  // hub stands where a colon must be. For CrashMail the first word runs to the blank and keeps its
  // colon, and the message adds another, hence the double colon.
  const Case cases[] = {
      {"--sbbsecho", "hpt",
       "rou: hpt:1: neither a [section], a key = value nor a comment: not an SBBSecho "
       "configuration\n"},
      {"--fidogate", "hpt", "rou: hpt: no Address line: not a fidogate configuration\n"},
      {"--squish", "hjson", "rou: hjson: no Address line: not a Squish configuration\n"},
      {"--enigma", "hpt", "rou: hpt:1: a : expected after the key: not an Hjson configuration\n"},
      {"--crashmail", "hjson",
       "rou: hjson:1: the keyword scannerTossers:: not a CrashMail configuration\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const TToolRun run =
        run_tool(rou_run, {"check", "--aka", "2:5020/50", c.option, c.file, "r"}, files);
    EXPECT_EQ(2, run.code);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.err, run.err);
  }
}

// Neither a nor b exists in memory, so these messages can only come from the arguments, before a
// configuration is opened.
TEST(RouCheck, UsageErrors) {
  TMemoryFiles files;
  files.files["r"] = ROUTES;
  struct Case {
    std::vector<std::string> args;
    const char* message;  // the first line on standard error
  };
  const Case cases[] = {
      {{"check", "--squish", "a", "--enigma", "b", "r"},
       "rou: check takes one tosser's configuration"},
      {{"check", "--sbbsecho", "a", "--include", "b", "r"}, "rou: --include goes with --hpt"},
      {{"check", "--mystic", "a", "r"},
       "rou: check cannot read Mystic's echomail nodes: they are in a binary data file"},
      {{"check", "--fidogate"}, "rou: option --fidogate needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TToolRun run = run_tool(rou_run, c.args, files);
    EXPECT_EQ(2, run.code);
    EXPECT_EQ("", run.out);
    // Text after the first line is not compared; without a line end, find gives npos and the whole
    // text is.
    EXPECT_EQ(c.message, run.err.substr(0, run.err.find('\n')));
  }
}

}  // namespace
