// SPDX-License-Identifier: MIT
// rou on several threads gives what it gives on one, byte for byte: a file read in parts
// that end at any line, an index made in regions, conflicts found apart, and texts made
// in pieces. The shares of work are made tiny, so that small files take every way that a
// large one takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "rou.h"
#include "rou_shares.h"
#include "route_gen.h"
#include "scratch_dir.h"
#include "tool_run.h"

namespace {

// Every line's end as CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct TFileCase {
  const char* name;
  std::string text;
};

std::vector<TFileCase> file_cases() {
  std::vector<TFileCase> cases;
  for (uint32_t seed : {11u, 12u, 13u}) {
    const TGeneratedRoutes routes = generate_routes(seed, 60, seed == 13);
    cases.push_back({"generated", routes.file});
    cases.push_back({"generated with CR LF", with_crlf(routes.file)});
  }
  const std::string base = generate_routes(14, 60, false).file;
  // Short forms read from the line before: without --aka a line's context is the link of
  // the line before, points and all, so a part read from the wrong context is read again.
  std::string relative;
  for (int line = 0; line < 200; ++line) {
    const int net = 5000 + line / 20;
    if (line % 7 == 3) {
      relative += "2:" + std::to_string(net) + "/1." + std::to_string(line) + " 4 5." +
                  std::to_string(line % 3) + "\n";
    } else if (line % 5 == 0) {
      relative += std::to_string(net) + "/" + std::to_string(line % 9 + 1) + " " +
                  std::to_string(line) + " " + std::to_string(line + 1) + " 7\n";
    } else {
      relative += "3 " + std::to_string(line + 20) + " 99." + std::to_string(line % 4) + "\n";
    }
    if (line % 40 == 39) relative += "; a comment\n\n   \t\n";
  }
  cases.push_back({"relative forms", relative});
  cases.push_back(
      {"skipped links",
       base + "2:All/All 2:5020/1\n" + base.substr(0, base.size() / 2) + "\n2:5020/All 3:100/1\n"});
  cases.push_back({"end mark in the middle",
                   base.substr(0, base.size() / 3) + "\x1A" + base.substr(base.size() / 3)});
  cases.push_back({"control byte late",
                   base + base.substr(0, base.size() / 2) + "2:5020/1 \x01" + "3\n" + base});
  cases.push_back({"no line feed at the end", base + "2:5020/9 2:5020/777"});
  // A link whose text is longer than the others' after many: the hops' texts move to
  // larger slots on the way.
  cases.push_back({"a long link late", base + "12345:23456/34567.4567 2:5020/1 2:5020/2\n" + base});
  cases.push_back({"numbers past 16 bits", base + "2:5020/1 2:70000/3.1\n" + base});
  // Nearly every entry for one of two addresses: the regions of the index, bounded by
  // sampled addresses, are most of them empty, and conflicts come from all parts.
  std::string same;
  for (int line = 0; line < 300; ++line) {
    same += "2:5020/" + std::to_string(line % 4 + 1) + " 2:5020/777 2:5020/777.1" +
            (line % 50 == 0 ? " 2:5020/" + std::to_string(line + 1000) : "") + "\n";
  }
  cases.push_back({"one address again and again", same});
  // Addresses with a domain are kept wide, and the regions are chosen by their hashes.
  std::string domains;
  for (int line = 0; line < 200; ++line) {
    domains += "2:5020/" + std::to_string(line % 7 + 1) + "@fidonet";
    for (int i = 0; i < 6; ++i) {
      domains += " 2:" + std::to_string(5000 + (line * 7 + i) % 13) + "/" +
                 std::to_string((line * 31 + i * 17) % 97) + "@fidonet";
    }
    domains += "\n";
  }
  cases.push_back({"domains", domains});
  // A part read again from the context before it that meets a number past 16 bits: the
  // file is read whole, its lines counted once.
  constexpr char WIDE_LATE[] =
      "hand-written routes of 2:5020/50: short for\n;\r\n\r\n"
      "2:5020030/1 \r\n2rt for\n;\r\n\r\n2:5020:502s\0/";
  cases.push_back(
      {"a part read again meets a wide number", std::string(WIDE_LATE, sizeof WIDE_LATE - 1)});
  return cases;
}

TEST(RouThreads, EveryCommandGivesTheSameBytesOnAnyNumberOfThreads) {
  const std::vector<std::vector<std::string>> commands = {
      {"export", "--to", "hpt", "--aka", "2:5020/50"},
      {"export", "--to", "hpt"},
      {"export", "--to", "crashmail", "--aka", "2:5020/50"},
      {"export", "--to", "json"},
      {"explain", "--all"},
      {"explain", "--all", "--aka", "2:5020/50"},
      {"explain", "--aka", "2:5020/50", "ADDRESSES"},
  };
  const std::vector<std::string> addresses = generate_routes(15, 40, false).addresses;
  for (const TFileCase& file : file_cases()) {
    TMemoryFiles files;
    files.files["r.rou"] = file.text;
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> args;
      for (const std::string& arg : command) {
        if (arg == "ADDRESSES") {
          args.emplace_back("r.rou");
          args.insert(args.end(), addresses.begin(), addresses.end());
        } else {
          args.push_back(arg);
        }
      }
      if (command.back() != "ADDRESSES") args.emplace_back("r.rou");
      std::vector<std::string> one = args;
      one.insert(one.begin() + 1, {"--threads", "1"});
      const TToolRun alone = run_tool(rou_small_shares, one, files);
      for (const char* threads : {"2", "3", "8"}) {
        std::vector<std::string> many = args;
        many.insert(many.begin() + 1, {"--threads", threads});
        const TToolRun run = run_tool(rou_small_shares, many, files);
        const std::string what =
            std::string(file.name) + ", " + args[0] + " " + args[1] + ", " + threads + " threads";
        EXPECT_EQ(alone.code, run.code) << what;
        EXPECT_EQ(alone.out, run.out) << what;
        EXPECT_EQ(alone.err, run.err) << what;
      }
    }
  }
}

// The system's files are read at offsets by every thread at once.
TEST(RouThreads, AFileOnDiskIsReadInPartsAlike) {
  TScratchDir dir;
  std::string text;
  for (uint32_t seed = 20; seed < 24; ++seed) text += generate_routes(seed, 60, false).file;
  const std::string file = dir.write("r.rou", with_crlf(text));
  const TToolRun alone = run_tool(rou_small_shares, {"explain", "--threads", "1", "--all", file});
  const TToolRun many = run_tool(rou_small_shares, {"explain", "--threads", "5", "--all", file});
  EXPECT_EQ(0, alone.code);
  EXPECT_FALSE(alone.out.empty());
  EXPECT_EQ(alone.out, many.out);
  EXPECT_EQ(alone.err, many.err);
}

TEST(RouThreads, ThreadsMustBeANumberFromOne) {
  for (const char* bad : {"0", "x", "257", "-1", "All"}) {
    const TToolRun run = run_tool(rou_run, {"explain", "--threads", bad, "--all", "r.rou"});
    EXPECT_EQ(2, run.code) << bad;
    EXPECT_EQ("rou: --threads takes a number from 1 to 256\nTry 'rou --help'.\n", run.err) << bad;
  }
}

}  // namespace
