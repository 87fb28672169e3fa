// SPDX-License-Identifier: MIT
// rou as a whole, in-process: the deciding rule through explain, the export order against
// each tosser's documented matching rule, the command line and its errors, and the
// output that replaces a file only when complete.
#include "rou.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "memory_files.h"
#include "scratch_dir.h"
#include "tool_run.h"
#include "tosser_model.h"

namespace {

TToolRun rou(const std::vector<std::string>& args) { return run_tool(rou_run, args); }

// rou export --to format with the arguments after it; ENiGMA's with its network.
TToolRun export_to(const std::string& format, std::vector<std::string> args) {
  args.insert(args.begin(), {"export", "--to", format});
  if (format == "enigma") args.insert(args.end(), {"--network", "fidonet"});
  return rou(args);
}

// A file with every kind of entry; the line numbers are those in the comments of the
// explain table below.
constexpr std::string_view MIXED =
    ";\n"                                            // 1
    "; mixed routes of 2:5020/50\n"                  // 2
    "2:5020/50 2:5020/10 2:5020/20 2:5030/All\n"     // 3: direct links, a direct net
    "2:5020/10 2:5020/All 2:All/All 2:5020/300.1\n"  // 4
    "2:5020/20 2:5020/300 2:5020/301 1:All/All\n"    // 5
    "2:5020/21 2:5020/300 All 2:All/7\n"             // 6: 300 is a conflict
    "2:5020/22 2:5020/301\n"                         // 7: 301 again, under another link
    "\n"                                             // 8
    ">2:5020/23 3:100/1 2 3\n";                      // 9: a chain line: all go to its link

TEST(RouExplain, TheMostSpecificEntryDecidesThenTheFirstInTheFile) {
  TScratchDir dir;
  const std::string file = dir.write("mixed.rou", MIXED);
  struct Case {
    const char* address;
    const char* line;  // what explain prints after the address
  };
  const Case cases[] = {
      // A node's entry covers the node and all its points.
      {"2:5020/300", "2:5020/20 (line 5: 2:5020/300)"},
      {"2:5020/300.7", "2:5020/20 (line 5: 2:5020/300)"},
      // An entry for a point comes before the node's.
      {"2:5020/300.1", "2:5020/10 (line 4: 2:5020/300.1)"},
      // Fewer All parts first: the node before its net, the net before the zone.
      {"2:5020/301", "2:5020/20 (line 5: 2:5020/301)"},
      {"2:5020/999", "2:5020/10 (line 4: 2:5020/All)"},
      {"2:5021/7", "2:5020/21 (line 6: 2:All/7)"},
      {"2:5022/8", "2:5020/10 (line 4: 2:All/All)"},
      {"1:1/1.4", "2:5020/20 (line 5: 1:All/All)"},
      {"4:1/1", "2:5020/21 (line 6: All:All/All)"},
      // Send direct: the address itself, a point through its boss.
      {"2:5020/10", "2:5020/10 (direct, line 3: 2:5020/10)"},
      {"2:5020/10.3", "2:5020/10 (direct, line 3: 2:5020/10)"},
      {"2:5030/77.2", "2:5030/77 (direct, line 3: 2:5030/All)"},
      // A chain line's addresses go to its link.
      {"3:100/3", "2:5020/23 (line 9: 3:100/3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const TToolRun run = rou({"explain", "--aka", "2:5020/50", file, c.address});
    EXPECT_EQ(0, run.code);
    EXPECT_EQ(std::string(c.address) + " -> " + c.line + "\n", run.out);
  }
}

TEST(RouExplain, ConflictsAreNamedWithBothLinesAndTheFirstDecides) {
  TScratchDir dir;
  const std::string file = dir.write("mixed.rou", MIXED);
  const TToolRun run = rou({"explain", "--aka", "2:5020/50", file, "2:5020/300", "2:5020/301"});
  EXPECT_EQ(0, run.code);
  EXPECT_EQ("rou: " + file +
                ": conflict: 2:5020/300 goes to 2:5020/20 by line 5 and to 2:5020/21 by line 6; "
                "line 5 decides\n"
                "rou: " +
                file +
                ": conflict: 2:5020/301 goes to 2:5020/20 by line 5 and to 2:5020/22 by line 7; "
                "line 5 decides\n",
            run.err);
  // The same address under the same link twice is no conflict.
  const std::string twice = dir.write("twice.rou", "2:5020/1 2:5020/7\n2:5020/1 2:5020/7\n");
  EXPECT_EQ("", rou({"explain", twice, "2:5020/7"}).err);
}

TEST(RouExplain, ExitCodeSaysWhetherEveryAddressIsRouted) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7 2:5021/All\n");
  const TToolRun routed = rou({"explain", file, "2:5020/7", "2:5021/3.1"});
  EXPECT_EQ(0, routed.code);
  const TToolRun some = rou({"explain", file, "2:5020/7", "2:5020/8", "3:5021/3"});
  EXPECT_EQ(1, some.code);
  EXPECT_EQ(
      "2:5020/7 -> 2:5020/1 (line 1: 2:5020/7)\n2:5020/8 -> not routed\n3:5021/3 -> not routed\n",
      some.out);
  // Without --aka nothing is sent direct: a line's link is always the next hop, and the
  // parts an address leaves out are 0.
  EXPECT_EQ("0:5020/7 -> not routed\n", rou({"explain", file, "5020/7"}).out);
}

TEST(RouExplain, AddressArgumentsTakeMissingPartsFromTheOwnAddress) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7 2:5020/7.2\n");
  const TToolRun run = rou({"explain", "--aka", "2:5020/50", file, "7", "5020/7.2", "7.3"});
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(
      "2:5020/7 -> 2:5020/1 (line 1: 2:5020/7)\n"
      "2:5020/7.2 -> 2:5020/1 (line 1: 2:5020/7.2)\n"
      "2:5020/7.3 -> 2:5020/1 (line 1: 2:5020/7)\n",
      run.out);
}

TEST(RouExplain, AllListsEveryRoutedAddressSorted) {
  TScratchDir dir;
  const std::string file = dir.write("mixed.rou", MIXED);
  const TToolRun run = rou({"explain", "--all", "--aka", "2:5020/50", file});
  EXPECT_EQ(0, run.code);
  EXPECT_EQ(
      "All:All/All -> 2:5020/21 (line 6)\n"
      "1:All/All -> 2:5020/20 (line 5)\n"
      "2:All/All -> 2:5020/10 (line 4)\n"
      "2:All/7 -> 2:5020/21 (line 6)\n"
      "2:5020/All -> 2:5020/10 (line 4)\n"
      "2:5020/10 -> direct (line 3)\n"
      "2:5020/20 -> direct (line 3)\n"
      "2:5020/300 -> 2:5020/20 (line 5)\n"
      "2:5020/300.1 -> 2:5020/10 (line 4)\n"
      "2:5020/301 -> 2:5020/20 (line 5)\n"
      "2:5030/All -> direct (line 3)\n"
      "3:100/1 -> 2:5020/23 (line 9)\n"
      "3:100/2 -> 2:5020/23 (line 9)\n"
      "3:100/3 -> 2:5020/23 (line 9)\n",
      run.out);
  // Keys that differ from the highest bit of the zone down to the lowest of the point are
  // sorted beside their lines rather than packed with them.
  const std::string spread = dir.write(
      "spread.rou", "1:1/1 40000:1/1.5 1:2/3.4\n1:1/2 2:1/1 1:2/3.5 40000:1/1.4 1:2/3.0\n");
  EXPECT_EQ(
      "1:2/3 -> 1:1/2 (line 2)\n"
      "1:2/3.4 -> 1:1/1 (line 1)\n"
      "1:2/3.5 -> 1:1/2 (line 2)\n"
      "2:1/1 -> 1:1/2 (line 2)\n"
      "40000:1/1.4 -> 1:1/2 (line 2)\n"
      "40000:1/1.5 -> 1:1/1 (line 1)\n",
      rou({"explain", "--all", spread}).out);
}

// Numbers past 16 bits, met halfway through the file, and a domain from the own address
// take the wide records: the same decisions and the same order.
TEST(RouExplain, NumbersPastSixteenBitsDecideAlike) {
  TScratchDir dir;
  const std::string file = dir.write(
      "wide.rou", "2:5020/1 2:5020/7 2:5020/All\n2:5020/2 2:70000/3 2:5020/7 65535:1/1\n");
  const TToolRun run = rou({"explain", file, "2:70000/3.1", "2:5020/7", "2:5020/8"});
  EXPECT_EQ(0, run.code);
  EXPECT_EQ(
      "2:70000/3.1 -> 2:5020/2 (line 2: 2:70000/3)\n"
      "2:5020/7 -> 2:5020/1 (line 1: 2:5020/7)\n"
      "2:5020/8 -> 2:5020/1 (line 1: 2:5020/All)\n",
      run.out);
  EXPECT_EQ("rou: " + file +
                ": conflict: 2:5020/7 goes to 2:5020/1 by line 1 and to 2:5020/2 by line 2; "
                "line 1 decides\n",
            run.err);
  const TToolRun all = rou({"explain", "--all", file});
  EXPECT_EQ(
      "2:5020/All -> 2:5020/1 (line 1)\n"
      "2:5020/7 -> 2:5020/1 (line 1)\n"
      "2:70000/3 -> 2:5020/2 (line 2)\n"
      "65535:1/1 -> 2:5020/2 (line 2)\n",
      all.out);
}

// Numbers and line numbers of every length are written digit for digit, zeros inside
// them too, in the list of explain --all as in each export.
TEST(RouExplain, NumbersOfEveryLengthAreWrittenWhole) {
  const std::vector<std::string> numbers = {
      "7",     "10",    "99",     "100",    "999",      "1000",      "9999",      "10000",
      "10005", "99999", "100000", "100900", "99999999", "100000000", "2147483647"};
  std::string text;
  for (int i = 0; i < 100004; ++i) text += ";\n";
  text += "1:1/1";
  // n:n/n.n, every part the number.
  auto address = [](const std::string& n) {
    std::string a = n;
    a.append(":").append(n).append("/").append(n).append(".").append(n);
    return a;
  };
  std::string listed, masks;
  for (const std::string& n : numbers) {
    text.append(" ").append(address(n));
    listed.append(address(n)).append(" -> 1:1/1 (line 100005)\n");
    masks.append("ROUTE \"").append(address(n)).append("\" \"1:1/1.0\" 2:5020/50.0\n");
  }
  TScratchDir dir;
  const std::string file = dir.write("numbers.rou", text + "\n");
  const TToolRun all = rou({"explain", "--all", file});
  EXPECT_EQ(0, all.code) << all.err;
  EXPECT_EQ(listed, all.out);
  const TToolRun crashmail = rou({"export", "--to", "crashmail", "--aka", "2:5020/50", file});
  EXPECT_EQ(0, crashmail.code) << crashmail.err;
  EXPECT_TRUE(crashmail.out.ends_with(masks)) << crashmail.out;
  const TToolRun hpt = rou({"export", "--to", "hpt", file});
  for (const std::string& n : numbers) {
    EXPECT_NE(std::string::npos, hpt.out.find(" " + address(n))) << n;
  }
}

// Next hops whose text is longer than most (a long domain from the own address) are
// written whole, in the list of explain --all as in the conflicts.
TEST(RouExplain, LongNextHopsAreWrittenWhole) {
  TScratchDir dir;
  const std::string file = dir.write("long.rou", "2:5020/1 2:5020/7 2:5021/8\n2:5020/2 2:5020/7\n");
  const std::string domain = "@a-domain-name-longer-than-thirty-two-bytes";
  const TToolRun run = rou({"explain", "--all", "--aka", "2:5020/50" + domain, file});
  EXPECT_EQ(0, run.code);
  EXPECT_EQ("2:5020/7" + domain + " -> 2:5020/1" + domain + " (line 1)\n" + "2:5021/8" + domain +
                " -> 2:5020/1" + domain + " (line 1)\n",
            run.out);
  EXPECT_EQ("rou: " + file + ": conflict: 2:5020/7" + domain + " goes to 2:5020/1" + domain +
                " by line 1 and to 2:5020/2" + domain + " by line 2; line 1 decides\n",
            run.err);
}

TEST(RouExport, FormatsWriteTheirOwnSyntax) {
  TScratchDir dir;
  const std::string file =
      dir.write("r.rou", "2:5020/50 2:5020/10 2:5030/All\n2:5020/10 2:5020/All 2:5020/7.1\n");
  const TToolRun hpt = rou({"export", "--to", "hpt", "--aka", "2:5020/50", file});
  EXPECT_EQ(0, hpt.code);
  EXPECT_EQ(
      "# netmail routes, written by rou export: do not edit, the next export replaces them\n"
      "route hold noroute 2:5020/50.*\n"
      "route normal 2:5020/10 2:5020/7.1\n"
      "route normal noroute 2:5020/10\n"
      "route normal boss 2:5020/10.*\n"
      "route normal boss 2:5030/*.*\n"
      "route normal noroute 2:5030/*\n"
      "route normal 2:5020/10 2:5020/*\n",
      hpt.out);
  EXPECT_EQ("route crash 2:5020/10 2:5020/7.1\n",
            rou({"export", "--to=hpt", "--flavour=crash", file}).out.substr(84, 33));
  const TToolRun crashmail = rou({"export", "--aka", "2:5020/50.0", "--to", "crashmail", file});
  EXPECT_EQ(
      "; netmail routes, written by rou export: do not edit, the next export replaces them\n"
      "ROUTE \"2:5020/50.*\" \"*:*/*.*\" 2:5020/50.0\n"
      "ROUTE \"2:5020/7.1\" \"2:5020/10.0\" 2:5020/50.0\n"
      "ROUTE \"2:5020/10.*\" \"*:*/*.0\" 2:5020/50.0\n"
      "ROUTE \"2:5030/*.*\" \"*:*/*.0\" 2:5020/50.0\n"
      "ROUTE \"2:5020/*.*\" \"2:5020/10.0\" 2:5020/50.0\n",
      crashmail.out);
  const TToolRun json = rou({"export", "--to", "json", file});
  EXPECT_EQ(
      "{\n"
      "  \"aka\": null,\n"
      "  \"rules\": [\n"
      "    {\"pattern\": \"2:5020/7.1\", \"next_hop\": \"2:5020/10\", \"line\": 2},\n"
      "    {\"pattern\": \"2:5020/10\", \"next_hop\": \"2:5020/50\", \"line\": 1},\n"
      "    {\"pattern\": \"2:5030/All\", \"next_hop\": \"2:5020/50\", \"line\": 1},\n"
      "    {\"pattern\": \"2:5020/All\", \"next_hop\": \"2:5020/10\", \"line\": 2}\n"
      "  ],\n"
      "  \"conflicts\": []\n"
      "}\n",
      json.out);
}

TEST(RouExport, TheOwnAddressDomainIsEveryAddresss) {
  TScratchDir dir;
  // The own address's domain goes to every line read from it: a tosser's masks, which
  // have no domains, are written without it.
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7\n");
  const TToolRun one = rou({"export", "--to", "hpt", "--aka", "2:5020/50@fidonet", file});
  EXPECT_EQ(0, one.code) << one.err;
  EXPECT_EQ("route hold noroute 2:5020/50.*\nroute normal 2:5020/1 2:5020/7 2:5020/7.*\n",
            one.out.substr(84));
  const TToolRun json =
      rou({"explain", "--aka", "2:5020/50@fidonet", file, "2:5020/7", "2:5020/7@othernet"});
  EXPECT_EQ(
      "2:5020/7@fidonet -> 2:5020/1@fidonet (line 1: 2:5020/7@fidonet)\n"
      "2:5020/7@othernet -> not routed\n",
      json.out);
}

// Where a tosser cannot say an entry, the entry is written for each net (each node, sent
// direct) that the file names, wherever it still decides, and named on standard error.
// 2:All/7 is no mask of sbbsecho, fidogate or squish: said for 2:5021, which the file
// names, not for 2:5020 (2:5020/All before it decides there) nor 2:5030 (2:5030/All, sent
// direct, before it), nor 2:5099, which the file does not name. 2:5030/All sent direct
// is said by squish, enigma and mystic for 2:5030/1 alone.
TEST(RouExport, WhatAFormatCannotSayIsWrittenForWhatTheFileNames) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou",
                                     "2:5020/50 2:5030/All\n"
                                     "2:5020/10 2:5020/All 2:5021/3 2:5030/1.2\n"
                                     "2:5020/21 2:All/7\n");
  static constexpr const char* addresses[] = {"2:5020/7",   "2:5021/7",   "2:5021/7.1", "2:5030/1",
                                              "2:5030/1.5", "2:5030/1.2", "2:5021/3.4", "2:5099/7",
                                              "2:5030/7",   "2:5030/9"};
  struct TFormatCase {
    const char* format;
    const char* hops[std::size(addresses)];  // "-" for none
    const char* err;                         // after "rou: "+file+":"
  };
  const std::string all_before =
      ", All before a number: written for each net the file names; "
      "its other addresses go as the other statements say\n";
  const std::string sent_direct =
      " sent direct, each node its own next hop: written for each "
      "node the file names; its other addresses go as the other "
      "statements say\n";
  // The first seven as explain sends them; the last three where each format can.
  const TFormatCase cases[] = {
      {"sbbsecho",
       {"2:5020/10", "2:5020/21", "2:5020/21", "2:5030/1", "2:5030/1", "2:5020/10", "2:5020/10",
        "-", "2:5030/7", "2:5030/9"},
       "3: sbbsecho cannot say 2:All/7"},
      {"fidogate",
       {"2:5020/10", "2:5020/21", "2:5020/21", "2:5030/1", "2:5030/1", "2:5020/10", "2:5020/10",
        "-", "2:5030/7", "2:5030/9"},
       "3: fidogate cannot say 2:All/7"},
      {"squish",
       {"2:5020/10", "2:5020/21", "2:5020/21", "2:5030/1", "2:5030/1", "2:5020/10", "2:5020/10",
        "-", "-", "-"},
       "1: squish cannot say 2:5030/All"},
      {"enigma",
       {"2:5020/10", "2:5020/21", "2:5020/21", "2:5030/1", "2:5030/1", "2:5020/10", "2:5020/10",
        "2:5020/21", "2:5020/21", "-"},
       "1: enigma cannot say 2:5030/All"},
      {"mystic",
       {"2:5020/10", "2:5020/21", "2:5020/21", "2:5030/1", "2:5030/1", "2:5020/10", "2:5020/10",
        "2:5020/21", "2:5020/21", "-"},
       "1: mystic cannot say 2:5030/All"},
  };
  std::vector<std::string> explain_args = {"explain", "--aka", "2:5020/50", file};
  explain_args.insert(explain_args.end(), std::begin(addresses), std::end(addresses));
  const std::vector<std::optional<TModelAddress>> explained =
      explain_next_hops(rou(explain_args).out);
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    const TToolRun exported = export_to(c.format, {"--aka", "2:5020/50", file});
    ASSERT_EQ(0, exported.code) << exported.err;
    for (size_t i = 0; i < std::size(addresses); ++i) {
      SCOPED_TRACE(addresses[i]);
      const std::optional<TModelAddress> hop =
          model_of_format(c.format)(exported.out, *parse_model_address(addresses[i]));
      EXPECT_EQ(c.hops[i], hop ? model_address_text(*hop) : "-") << exported.out;
      if (i < 7) {
        EXPECT_EQ(explained[i], hop);
      }
    }
    const std::string said =
        "rou: " + file + ":" + c.err + (c.err[0] == '3' ? all_before : sent_direct);
    EXPECT_NE(std::string::npos, exported.err.find(said)) << exported.err;
  }
}

// A number past 2^31 is taken as one below 0 (as "-20" is): explain shows it, but no
// tosser reads such an address, and fidogate or Squish could lose the whole command for
// one such word. Such an entry, or one whose link is such, is named and not written.
TEST(RouExport, ANumberBelowZeroIsNoTossersAddress) {
  TScratchDir dir;
  const std::string file =
      dir.write("r.rou", "2:5020/1 2:5020/7 2:4294967276/3\n2:-20/3 2:5020/8\n");
  EXPECT_EQ("2:5020/8 -> 2:-20/3 (line 2: 2:5020/8)\n", rou({"explain", file, "2:5020/8"}).out);
  for (const char* format : {"sbbsecho", "fidogate", "squish", "enigma", "mystic"}) {
    SCOPED_TRACE(format);
    const TToolRun run = export_to(format, {file});
    EXPECT_EQ(0, run.code);
    EXPECT_EQ(std::string::npos, run.out.find("-20")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("2:5020/7")) << run.out;
    for (const char* said : {":1: ", " cannot say 2:-20/3, a number below 0",
                             ":2: ", " cannot say 2:5020/8, a number below 0"}) {
      EXPECT_NE(std::string::npos, run.err.find(said)) << run.err;
    }
  }
}

// The flavour of fidogate's and squish's commands; the own points' mail is held.
TEST(RouExport, FlavourOfEachCommand) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/50 2:5020/10\n2:5020/10 2:5021/All\n");
  EXPECT_EQ(
      "# netmail routes, written by rou export: do not edit, the next export replaces them\n"
      "NetMail\nsend hold 2:5020/50.*\nsend crash 2:5020/10\nroute crash 2:5020/10 2:5021/*.*\n",
      rou({"export", "--to", "fidogate", "--flavour", "crash", "--aka", "2:5020/50", file}).out);
  EXPECT_EQ(
      "; netmail routes, written by rou export: do not edit, the next export replaces them\n"
      "Send Hold 2:5020/50.All\nSend Direct 2:5020/10\nRoute Direct 2:5020/10 2:5020/10.All\n"
      "Route Direct 2:5020/10 2:5021/All\n",
      rou({"export", "--to", "squish", "--flavour=direct", "--aka", "2:5020/50", file}).out);
}

// Every subcommand on one small file: the arguments after the file's name, then what
// goes to standard output.
struct TSubcommandCase {
  std::vector<std::string> args;  // the file's name is put after the first
  std::string out;
};

void check_subcommands(const std::string& file, const std::vector<TSubcommandCase>& cases,
                       const std::string& err = "") {
  for (const TSubcommandCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, file);
    SCOPED_TRACE(args[0] + " " + args[2]);
    const TToolRun run = rou(args);
    EXPECT_LE(run.code, 1) << run.err;
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(err, run.err);
  }
}

const std::string HPT_HEAD =
    "# netmail routes, written by rou export: do not edit, the next export replaces them\n";
const std::string CRASHMAIL_HEAD =
    "; netmail routes, written by rou export: do not edit, the next export replaces them\n";

// Under the own address a chain line's first entry goes direct and every entry after it
// goes the way of the first: to that address.
TEST(RouChainLine, UnderTheOwnAddressTheRestGoToTheFirst) {
  TScratchDir dir;
  const std::string file =
      dir.write("chain.rou", ">2:5020/50 2:5020/10 2:5020/11 2:5020/12.1\n>2:5020/2 3:1/1 3:1/2\n");
  check_subcommands(
      file,
      {
          {{"explain", "--aka", "2:5020/50", "2:5020/10.4", "2:5020/11", "2:5020/12.1", "3:1/2"},
           "2:5020/10.4 -> 2:5020/10 (direct, line 1: 2:5020/10)\n"
           "2:5020/11 -> 2:5020/10 (line 1: 2:5020/11)\n"
           "2:5020/12.1 -> 2:5020/10 (line 1: 2:5020/12.1)\n"
           "3:1/2 -> 2:5020/2 (line 2: 3:1/2)\n"},
          {{"explain", "--aka", "2:5020/50", "--all"},
           "2:5020/10 -> direct (line 1)\n"
           "2:5020/11 -> 2:5020/10 (line 1)\n"
           "2:5020/12.1 -> 2:5020/10 (line 1)\n"
           "3:1/1 -> 2:5020/2 (line 2)\n"
           "3:1/2 -> 2:5020/2 (line 2)\n"},
          {{"export", "--to", "hpt", "--aka", "2:5020/50"},
           HPT_HEAD + "route hold noroute 2:5020/50.*\n"
                      "route normal 2:5020/10 2:5020/12.1\n"
                      "route normal noroute 2:5020/10\n"
                      "route normal boss 2:5020/10.*\n"
                      "route normal 2:5020/10 2:5020/11 2:5020/11.*\n"
                      "route normal 2:5020/2 3:1/1 3:1/1.* 3:1/2 3:1/2.*\n"},
          {{"export", "--to", "crashmail", "--aka", "2:5020/50"},
           CRASHMAIL_HEAD + "ROUTE \"2:5020/50.*\" \"*:*/*.*\" 2:5020/50.0\n"
                            "ROUTE \"2:5020/12.1\" \"2:5020/10.0\" 2:5020/50.0\n"
                            "ROUTE \"2:5020/10.*\" \"*:*/*.0\" 2:5020/50.0\n"
                            "ROUTE \"2:5020/11.*\" \"2:5020/10.0\" 2:5020/50.0\n"
                            "ROUTE \"3:1/1.*\" \"2:5020/2.0\" 2:5020/50.0\n"
                            "ROUTE \"3:1/2.*\" \"2:5020/2.0\" 2:5020/50.0\n"},
          {{"export", "--to", "json", "--aka", "2:5020/50"},
           "{\n  \"aka\": \"2:5020/50\",\n  \"rules\": [\n"
           "    {\"pattern\": \"2:5020/12.1\", \"next_hop\": \"2:5020/10\", \"line\": 1},\n"
           "    {\"pattern\": \"2:5020/10\", \"next_hop\": \"direct\", \"line\": 1},\n"
           "    {\"pattern\": \"2:5020/11\", \"next_hop\": \"2:5020/10\", \"line\": 1},\n"
           "    {\"pattern\": \"3:1/1\", \"next_hop\": \"2:5020/2\", \"line\": 2},\n"
           "    {\"pattern\": \"3:1/2\", \"next_hop\": \"2:5020/2\", \"line\": 2}\n"
           "  ],\n  \"conflicts\": []\n}\n"},
      });
  // A first address with All is no next hop: the addresses after it are left out.
  const std::string all = dir.write("all.rou", ">2:5020/50 2:5030/All 2:5030/1 2:5030/2\n");
  const TToolRun run = rou({"explain", "--aka", "2:5020/50", all, "2:5030/1"});
  EXPECT_EQ("2:5030/1 -> 2:5030/1 (direct, line 1: 2:5030/All)\n", run.out);
  EXPECT_EQ("rou: " + all + ":1: the chain's first address 2:5030/All.All holds All and is no " +
                "next hop: the addresses after it skipped\n",
            run.err);
}

// A link's lines need not stand together: the same address again under the same link,
// lines apart, is the same entry again, no conflict.
TEST(RouConflicts, ALinkThatComesBackIsTheSameNextHop) {
  TScratchDir dir;
  const std::string file =
      dir.write("back.rou",
                "2:5020/1 2:5020/7 2:5020/8\n2:5020/2 2:5020/9\n2:5020/1 2:5020/7\n"
                "2:5020/2 2:5020/8\n");
  const std::string conflict = "rou: " + file +
                               ": conflict: 2:5020/8 goes to 2:5020/1 by line 1 and to "
                               "2:5020/2 by line 4; line 1 decides\n";
  check_subcommands(
      file,
      {
          {{"explain", "2:5020/7", "2:5020/8"},
           "2:5020/7 -> 2:5020/1 (line 1: 2:5020/7)\n2:5020/8 -> 2:5020/1 (line 1: 2:5020/8)\n"},
          {{"explain", "--all"},
           "2:5020/7 -> 2:5020/1 (line 1)\n2:5020/8 -> 2:5020/1 (line 1)\n"
           "2:5020/9 -> 2:5020/2 (line 2)\n"},
          {{"export", "--to", "json"},
           "{\n  \"aka\": null,\n  \"rules\": [\n"
           "    {\"pattern\": \"2:5020/7\", \"next_hop\": \"2:5020/1\", \"line\": 1},\n"
           "    {\"pattern\": \"2:5020/8\", \"next_hop\": \"2:5020/1\", \"line\": 1},\n"
           "    {\"pattern\": \"2:5020/9\", \"next_hop\": \"2:5020/2\", \"line\": 2}\n"
           "  ],\n  \"conflicts\": [\n"
           "    {\"pattern\": \"2:5020/8\", \"line\": 4, \"next_hop\": \"2:5020/2\", "
           "\"kept_line\": 1, \"kept_next_hop\": \"2:5020/1\"}\n  ]\n}\n"},
      },
      conflict);
}

// The own address is local and the own node's points get their mail themselves: no
// entry sends them to an uplink, and the tossers are told so before every wildcard.
TEST(RouOwnSystem, NeverRoutedAway) {
  TScratchDir dir;
  const std::string file =
      dir.write("own.rou", "2:5020/1 2:5020/All 2:5020/9999.5 2:5020/9999\n2:5020/9999 2:5020/3\n");
  check_subcommands(
      file, {
                {{"explain", "--aka", "2:5020/9999", "2:5020/9999", "2:5020/9999.1",
                  "2:5020/9999.5", "2:5020/7", "2:5020/3.2"},
                 "2:5020/9999 -> local (the own system)\n"
                 "2:5020/9999.1 -> 2:5020/9999.1 (a point of the own system)\n"
                 "2:5020/9999.5 -> 2:5020/9999.5 (a point of the own system)\n"
                 "2:5020/7 -> 2:5020/1 (line 1: 2:5020/All)\n"
                 "2:5020/3.2 -> 2:5020/3 (direct, line 2: 2:5020/3)\n"},
                {{"explain", "--aka", "2:5020/9999", "--all"},
                 "2:5020/All -> 2:5020/1 (line 1)\n2:5020/3 -> direct (line 2)\n"},
                {{"export", "--to", "hpt", "--aka", "2:5020/9999", "--flavour", "crash"},
                 HPT_HEAD + "route hold noroute 2:5020/9999.*\n"
                            "route crash noroute 2:5020/3\n"
                            "route crash boss 2:5020/3.*\n"
                            "route crash 2:5020/1 2:5020/*\n"},
                {{"export", "--to", "crashmail", "--aka", "2:5020/9999"},
                 CRASHMAIL_HEAD + "ROUTE \"2:5020/9999.*\" \"*:*/*.*\" 2:5020/9999.0\n"
                                  "ROUTE \"2:5020/3.*\" \"*:*/*.0\" 2:5020/9999.0\n"
                                  "ROUTE \"2:5020/*.*\" \"2:5020/1.0\" 2:5020/9999.0\n"},
                {{"export", "--to", "json", "--aka", "2:5020/9999"},
                 "{\n  \"aka\": \"2:5020/9999\",\n  \"rules\": [\n"
                 "    {\"pattern\": \"2:5020/3\", \"next_hop\": \"direct\", \"line\": 2},\n"
                 "    {\"pattern\": \"2:5020/All\", \"next_hop\": \"2:5020/1\", \"line\": 1}\n"
                 "  ],\n  \"conflicts\": []\n}\n"},
            });
  // A system that is a point has no points of its own: its boss and their other points
  // are routed as the file says. (Its point is the one of every address that leaves it
  // out.)
  const std::string of_point = dir.write("point.rou", "2:5020/1.0 2:5020/9999.5 2:5020/9999.0\n");
  const TToolRun point = rou({"explain", "--aka", "2:5020/9999.5", of_point, "2:5020/9999.5",
                              "2:5020/9999.1", "2:5020/9999.0"});
  EXPECT_EQ(
      "2:5020/9999.5 -> local (the own system)\n"
      "2:5020/9999.1 -> 2:5020/1 (line 1: 2:5020/9999)\n"
      "2:5020/9999 -> 2:5020/1 (line 1: 2:5020/9999)\n",
      point.out);
}

TEST(RouCommandLine, HelpVersionAndUsageErrors) {
  const TToolRun help = rou({"--help"});
  EXPECT_EQ(0, help.code);
  EXPECT_TRUE(help.out.starts_with("usage: rou export")) << help.out;
  EXPECT_EQ("", help.err);
  const TToolRun version = rou({"--version"});
  EXPECT_EQ(0, version.code);
  EXPECT_TRUE(version.out.starts_with("rou ")) << version.out;

  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line on standard error
  };
  const std::vector<Case> cases = {
      {{},
       "usage: rou export --to FORMAT [--aka ADDRESS] [--flavour F] [--network NAME] FILE [-o "
       "OUT]"},
      {{"import", file}, "rou: unknown subcommand 'import'"},
      {{"export", file},
       "rou: export needs --to FORMAT (hpt, crashmail, sbbsecho, fidogate, squish, enigma, "
       "mystic or json)"},
      {{"export", "--to", "fastecho", file},
       "rou: unknown format 'fastecho' (hpt, crashmail, sbbsecho, fidogate, squish, enigma, "
       "mystic or json)"},
      {{"export", "--to", "crashmail", file}, "rou: the crashmail format needs --aka ADDRESS"},
      {{"export", "--to", "hpt", "--flavour", "fast", file},
       "rou: unknown flavour 'fast' (normal, hold, crash, direct or immediate)"},
      {{"export", "--to", "squish", "--flavour", "fast", file},
       "rou: unknown flavour 'fast' (normal, hold, crash or direct)"},
      {{"export", "--to", "fidogate", "--flavour", "immediate", file},
       "rou: the fidogate format has no flavour immediate (normal, hold, crash or direct)"},
      {{"export", "--to", "squish", "--flavour", "immediate", file},
       "rou: the squish format has no flavour immediate (normal, hold, crash or direct)"},
      {{"export", "--to", "sbbsecho", "--flavour", "hold", file},
       "rou: the sbbsecho format has no flavour: SBBSecho takes the flavour of each node from "
       "its section's Status"},
      {{"export", "--to", "mystic", "--flavour", "normal", file},
       "rou: the mystic format has no flavour: a Mystic Route Info field holds addresses only"},
      {{"export", "--to", "enigma", "--network", "fidonet", "--flavour", "crash", file},
       "rou: the enigma format has no flavour: an ENiGMA route names an address and a network"},
      {{"export", "--to", "enigma", file},
       "rou: the enigma format needs --network NAME (the network of its routes)"},
      {{"export", "--to", "enigma", "--network=", file},
       "rou: the enigma format needs --network NAME (the network of its routes)"},
      {{"export", "--to", "hpt", "--network", "fidonet", file},
       "rou: --network goes with --to enigma"},
      {{"explain", "--network", "fidonet", file, "2:5020/7"},
       "rou: unknown option '--network' for explain"},
      {{"export", "--to", "hpt", file, file}, "rou: export takes one route file"},
      {{"export", "--to"}, "rou: option --to needs a value"},
      {{"export", "--all", file}, "rou: unknown option '--all' for export"},
      {{"explain", file}, "rou: explain needs an address"},
      {{"explain", "--all", file, "2:5020/7"}, "rou: explain --all takes the route file alone"},
      {{"explain", file, "2:5020/x"}, "rou: not an address: '2:5020/x'"},
      {{"explain", file, "2:7"}, "rou: not an address: '2:7'"},
      {{"explain", file, "2:5020/99999999999"}, "rou: not an address: '2:5020/99999999999'"},
      {{"explain", file, ""}, "rou: not an address: ''"},
      {{"explain", "--aka", "5020/50", file, "7"}, "rou: not a full address for --aka: '5020/50'"},
      {{"explain", "--aka", "2:5020/All", file, "7"},
       "rou: not a full address for --aka: '2:5020/All'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TToolRun run = rou(c.args);
    EXPECT_EQ(2, run.code);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.message, run.err.substr(0, run.err.find('\n')));
  }
}

TEST(RouInput, FilesThatCannotBeReadOrAreNoTextAreTrouble) {
  TScratchDir dir;
  const TToolRun missing = rou({"explain", dir.file("none.rou"), "2:5020/7"});
  EXPECT_EQ(2, missing.code);
  EXPECT_EQ("rou: cannot read " + dir.file("none.rou") + ": No such file or directory\n",
            missing.err);
  const TToolRun folder = rou({"export", "--to", "json", dir.path().string()});
  EXPECT_EQ(2, folder.code);
  EXPECT_EQ("rou: cannot read " + dir.path().string() + ": Is a directory\n", folder.err);
  EXPECT_EQ("", folder.out);

  // Binary bytes are no route file: the first control byte is named with its line.
  std::string garbage = "; a comment\n2:5020/1 2:5020/7\n2:5020/2 2:5020";
  garbage += '\0';
  garbage += "/8\x01\n";
  const std::string binary = dir.write("binary.rou", garbage);
  const TToolRun refused = rou({"explain", binary, "2:5020/7"});
  EXPECT_EQ(2, refused.code);
  EXPECT_EQ("rou: " + binary + ":3: the byte 0x00: not a text route file\n", refused.err);
  EXPECT_EQ("", refused.out);
  // Tabs, form feeds and code page 437 bytes are text.
  const std::string text = dir.write("text.rou", "; \xB3 \f\n2:5020/1\t2:5020/7\f\n");
  EXPECT_EQ(0, rou({"explain", text, "2:5020/7"}).code);

#ifdef __linux__
  // A device that never ends is checked as its bytes come, not held whole first.
  const TToolRun zeros = rou({"export", "--to", "hpt", "/dev/zero"});
  EXPECT_EQ(2, zeros.code);
  EXPECT_EQ("rou: /dev/zero:1: the byte 0x00: not a text route file\n", zeros.err);
#endif
  // A line far longer than any block is read whole.
  std::string long_line = "2:5020/1";
  for (int i = 0; i < 100000; ++i) long_line += " 2:5021/" + std::to_string(i % 30000);
  const std::string file = dir.write("long.rou", long_line + "\n2:5020/2 3:1/1\n");
  const TToolRun run = rou({"explain", file, "2:5021/29999", "3:1/1"});
  EXPECT_EQ(0, run.code) << run.err.substr(0, 500);
  EXPECT_EQ("2:5021/29999 -> 2:5020/1 (line 1: 2:5021/29999)\n3:1/1 -> 2:5020/2 (line 2: 3:1/1)\n",
            run.out);
}

TEST(RouInput, ALinkWithAllIsNoNextHop) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/All 2:5020/7\n2:5020/1.0 2:5020/8\n");
  const TToolRun run = rou({"explain", file, "2:5020/7", "2:5020/8"});
  EXPECT_EQ(1, run.code);
  EXPECT_EQ(
      "rou: " + file + ":1: the link 2:5020/All.All holds All and is no next hop: line skipped\n",
      run.err);
  EXPECT_EQ("2:5020/7 -> not routed\n2:5020/8 -> 2:5020/1 (line 2: 2:5020/8)\n", run.out);
}

TEST(RouOutput, OutputFileIsReplacedOnlyWhenComplete) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7\n");
  const std::string out = dir.write("routes.inc", "yesterday\n");
  const TToolRun run = rou({"export", "--to", "hpt", file, "-o", out});
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ("", run.out);
  EXPECT_TRUE(dir.read("routes.inc").ends_with("route normal 2:5020/1 2:5020/7 2:5020/7.*\n"));
  // Nothing else is left beside it.
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.path()),
                             std::filesystem::directory_iterator()));
#ifndef _WIN32
  // The replaced file keeps its permission bits, and a link to it stays a link.
  namespace fs = std::filesystem;
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = dir.file("link.inc");
  fs::create_symlink(out, link);
  ASSERT_EQ(0, rou({"export", "--to", "crashmail", "--aka", "2:5020/50", file, "-o", link}).code);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(dir.read("routes.inc").starts_with("; netmail routes"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(out).permissions());
  fs::remove(link);
#endif

  // A file that cannot be read leaves the output as it was.
  dir.write("routes.inc", "yesterday\n");
  EXPECT_EQ(2, rou({"export", "--to", "hpt", dir.file("none"), "-o", out}).code);
  EXPECT_EQ("yesterday\n", dir.read("routes.inc"));
  // An output that is a folder, or in a folder that does not exist, is trouble.
  const TToolRun folder = rou({"export", "--to", "hpt", file, "-o", dir.path().string()});
  EXPECT_EQ(2, folder.code);
  EXPECT_EQ("rou: cannot write " + dir.path().string() + ": Is a directory\n", folder.err);
  const TToolRun nowhere = rou({"export", "--to", "hpt", file, "-o", dir.file("no/such")});
  EXPECT_EQ(2, nowhere.code);
  EXPECT_EQ("rou: cannot write " + dir.file("no/such") + ": No such file or directory\n",
            nowhere.err);
}

// The include file is only ever replaced whole: not written in place in a folder that
// lets no new file be made (a kill would leave it cut), nor over the file being read.
TEST(RouOutput, NeverWrittenInPlaceNorOverTheFileItReads) {
  TMemoryFiles files;
  files.files["r.rou"] = "2:5020/1 2:5020/7\n";
  files.files["routes.inc"] = "yesterday\n";
  files.in_place_only.insert("routes.inc");
  const TToolRun closed =
      run_tool(rou_run, {"export", "--to", "hpt", "r.rou", "-o", "routes.inc"}, files);
  EXPECT_EQ(2, closed.code);
  EXPECT_EQ(
      "rou: cannot write routes.inc: Permission denied (the new file is made beside it and "
      "renamed over it: its folder must let new files be made)\n",
      closed.err);
  EXPECT_EQ("yesterday\n", files.files["routes.inc"]);

  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7\n");
  for (const std::string& output : {file, dir.path().string() + "/./r.rou"}) {
    const TToolRun itself = rou({"export", "--to", "json", file, "-o", output});
    EXPECT_EQ(2, itself.code);
    EXPECT_EQ("rou: cannot write " + output + ": it is the route file being read\n", itself.err);
    EXPECT_EQ("2:5020/1 2:5020/7\n", dir.read("r.rou"));
  }
}

// What rou has to say on standard error and cannot is trouble; a run with nothing to say
// there does not notice.
TEST(RouOutput, AStandardErrorThatCannotBeWrittenIsTrouble) {
  TMemoryFiles files;
  files.files["quiet.rou"] = "2:5020/1 2:5020/7\n";
  files.files["conflict.rou"] = "2:5020/1 2:5020/7\n2:5020/2 2:5020/7\n";
  // A stream whose every write fails, as a closed standard error.
  struct TFailingBuffer : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };
  for (const auto& [file, code] : {std::pair{"quiet.rou", 0}, std::pair{"conflict.rou", 2}}) {
    std::ostringstream out;
    TFailingBuffer closed;
    std::ostream err(&closed);
    EXPECT_EQ(code, rou_run({"explain", file, "2:5020/7"}, out, err, files)) << file;
    EXPECT_EQ("2:5020/7 -> 2:5020/1 (line 1: 2:5020/7)\n", out.str());
  }
}

#ifdef __linux__
// A disk that fills up while the export is written (a file size limit stands in for it):
// the message, exit code 2, the old file untouched and no temporary file left.
TEST(RouOutput, FullDiskLeavesTheOldFileAndNoTemporary) {
  TScratchDir dir;
  std::string routes = "2:5020/1";
  for (int i = 1; i < 20000; ++i) routes += " 2:5021/" + std::to_string(i);
  const std::string file = dir.write("r.rou", routes + "\n");
  const std::string out = dir.write("routes.inc", "yesterday\n");
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const TToolRun run = rou({"export", "--to", "hpt", file, "-o", out});
    const bool said = run.err == "rou: cannot write " + out + ": File too large\n";
    _exit(run.code == 2 && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("yesterday\n", dir.read("routes.inc"));
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.path()),
                             std::filesystem::directory_iterator()));
}
#endif

#if defined(__linux__) && defined(ROU_BINARY)
// Standard output on a device that is always full (a closed pipe is a golden case).
TEST(RouOutput, StandardOutputOnAFullDeviceIsTrouble) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/7\n");
  // Through the emulator of a cross build, where the shell could not start it alone.
  std::string command;
  command += ROU_EMULATOR;
  command.append(" '" ROU_BINARY "' export --to json '").append(file).append("'");
  command.append(" >/dev/full 2>'").append(dir.file("err")).append("'");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ("rou: cannot write standard output: No space left on device\n", dir.read("err"));
}
#endif

}  // namespace
