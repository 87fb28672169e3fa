// SPDX-License-Identifier: MIT
// The route file reading procedure with the settings of both programs.
#include "route_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "addr_context_guard.h"
#include "memory_files.h"

namespace {

// Records what the reader hands out, one text per event.
class TRecordingSink : public TRouteSink {
 public:
  void on_link(const TAddress& link) override { events.push_back("link " + link.to_text()); }
  // " >> " marks the pair that moves the via address, so an expected list shows the chain_first
  // flag as well as the addresses.
  void on_pair(const TAddress& via, const TAddress& routed, bool chain_first) override {
    events.push_back(via.to_text() + (chain_first ? " >> " : " -> ") + routed.to_text());
  }
  std::vector<std::string> events;
};

// Starts from whatever addr_context holds and leaves it where the last line put it, so a test sets
// the context beforehand and may look at it afterwards.
std::vector<std::string> read(const std::string& bytes, const TRouteSettings& settings) {
  TMemorySource source(bytes);
  TRecordingSink sink;
  process_route_lines(source, settings, sink);
  return sink.events;
}

using Events = std::vector<std::string>;

TEST(RouteFile, ContextMovesFromTokenToTokenAndLineToLine) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings comparator;  // context returns to each line's link
  // 200 takes zone 2 and net 5020 from the link, 5030/1 changes the net, and so the bare 2 after
  // it is 2:5030/2. The end of the line puts the context back to 2:5020/100, which is why 101 is
  // in net 5020 and not 5030.
  EXPECT_EQ((Events{"link 2:5020/100", "2:5020/100 -> 2:5020/200", "2:5020/100 -> 2:5030/1",
                    "2:5020/100 -> 2:5030/2", "link 2:5020/101", "2:5020/101 -> 2:5020/300"}),
            read("2:5020/100 200 5030/1 2\n101 300\n", comparator));
  // The context ends at the last link, 101, not at the last routed address, 300.
  EXPECT_EQ(2, addr_context.zone);
  EXPECT_EQ(5020, addr_context.net);
  EXPECT_EQ(101, addr_context.node);
}

TEST(RouteFile, ContextReturnsToMainAddressWhenAsked) {
  TScopedAddrContext ctx;
  use_points = false;
  TAddress main_aka;
  main_aka.parse("2:5010/50");
  set_addr_context(main_aka);
  TRouteSettings preprocessor;
  preprocessor.chain_lines = true;
  preprocessor.context_after = &main_aka;
  // After the first line the context is 2:5010/50, so 101 becomes 2:5010/101; 300 is then read
  // from that link.
  EXPECT_EQ((Events{"link 2:5020/100", "2:5020/100 -> 2:5020/200", "link 2:5010/101",
                    "2:5010/101 -> 2:5010/300"}),
            read("2:5020/100 200\n101 300\n", preprocessor));
}

TEST(RouteFile, ChainLines) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings chains;
  chains.chain_lines = true;
  // 200 is reported with the link as its via and only then becomes the via itself, so 300 and 400
  // hang on 2:5020/200.
  EXPECT_EQ((Events{"link 2:5020/100", "2:5020/100 >> 2:5020/200", "2:5020/200 -> 2:5020/300",
                    "2:5020/200 -> 2:5020/400"}),
            read(">2:5020/100 2:5020/200 300 400\n", chains));
  // Without chain lines the ">" is part of the first token, whose number reads as 0.
  TRouteSettings plain;
  EXPECT_EQ((Events{"link 0:5020/100", "0:5020/100 -> 0:5020/200"}),
            read(">2:5020/100 200\n", plain));
}

TEST(RouteFile, SkipsCommentsEmptyAndBlankLines) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings chains;
  chains.chain_lines = true;
  std::string bytes =
      "2:5020/1 2\n"
      ";3:1/1 2\n"
      "\n"
      " \t \n"
      ">  \t\n"
      ">\n"
      "\t 7  8\t\n"
      " ; 9\n";
  // The comment line leaves the context alone, or 7 would be read as 3:1/7. In the last line the
  // semicolon is not the first character, so it is a token, and its number reads as 0: link
  // 2:5020/0.
  EXPECT_EQ((Events{"link 2:5020/1", "2:5020/1 -> 2:5020/2", "link 2:5020/7",
                    "2:5020/7 -> 2:5020/8", "link 2:5020/0", "2:5020/0 -> 2:5020/9"}),
            read(bytes, chains));
}

TEST(RouteFile, LinkAloneMovesContextOnly) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings comparator;
  // The first line has no pairs, yet its link gives the 2 its zone and net. "2 3" has no line feed
  // after it and is still read as a line.
  EXPECT_EQ((Events{"link 3:100/1", "link 3:100/2", "3:100/2 -> 3:100/3"}),
            read("3:100/1\n2 3", comparator));
}

// Hands out its bytes in reads of random sizes, so that lines and tokens cross the
// reader's block ends anywhere.
class TRandomReadSource : public TByteSource {
 public:
  TRandomReadSource(std::string_view data, std::mt19937& random) : data_(data), random_(random) {}
  size_t read(char* buffer, size_t size) override {
    // One read in eight may fill the whole buffer; the rest give 1 to 600 bytes at most. The limit
    // is never 0, because a read of 0 bytes means the end of the source to the reader.
    size_t most = random_() % 8 == 0 ? 1 << 20 : 1 + random_() % 600;
    size_t n = std::min({size, data_.size(), most});
    data_.copy(buffer, n);
    data_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view data_;
  std::mt19937& random_;
};

// What the reading procedure must give, done the plain way: carriage returns dropped and
// the file cut at 0x1A first, lines split at line feeds, tokens split at blanks and
// tabs, every token read by the general rules into a new record.
Events reference_events(std::string bytes, const TRouteSettings& settings) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::erase(bytes, '\r');
  Events events;
  auto text = [](const TAddress& a) { return a.to_text(); };
  size_t start = 0;
  while (start < bytes.size()) {
    size_t feed = bytes.find('\n', start);
    std::string line =
        bytes.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    start = feed == std::string::npos ? bytes.size() : feed + 1;
    if (line.empty() || line[0] == ';') continue;
    bool chain = settings.chain_lines && line[0] == '>';
    if (chain) line.erase(0, 1);
    std::vector<std::string> tokens;
    for (size_t i = 0; i < line.size();) {
      size_t end = line.find_first_of(" \t", i);
      if (end == std::string::npos) end = line.size();
      if (end > i) tokens.push_back(line.substr(i, end - i));
      // In a run of blanks end equals i, so nothing is pushed and the scan moves on by one.
      i = end + 1;
    }
    if (tokens.empty()) continue;
    TAddress link;
    link.parse_by_rules(tokens[0]);
    events.push_back("link " + text(link));
    set_addr_context(link);
    TAddress via = link;
    for (size_t i = 1; i < tokens.size(); ++i) {
      TAddress routed;
      routed.parse_by_rules(tokens[i]);
      events.push_back(text(via) + (chain ? " >> " : " -> ") + text(routed));
      // Moved after the event is written, and chain is then cleared, so only the first routed
      // address becomes the via.
      if (chain) via = routed;
      chain = false;
      // Has to come before the next round, whose new TAddress starts as a copy of addr_context.
      set_addr_context(routed);
    }
    set_addr_context(settings.context_after ? *settings.context_after : link);
  }
  return events;
}

// A random route file: mostly plain addresses of every length and form, with wildcard
// words, odd tokens, blanks and tabs, CR LF and bare line ends, comments, chain marks,
// blank lines, sometimes a 0x1A and sometimes no last line feed.
std::string random_route_file(std::mt19937& random, size_t lines) {
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  auto number = [&] {
    std::string digits;
    // One number in ten has 9 to 12 digits, which can exceed 32 bits: 4294967296 has ten.
    int length = pick(10) == 0 ? 9 + pick(4) : 1 + pick(5);
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + pick(10));
    return digits;
  };
  auto token = [&] {
    std::string t;
    switch (pick(12)) {
      case 0: {
        const char odd[] = "0123456789:/.aAxX-+>;@\x01";
        // The - 1 leaves out the array's closing zero byte; the next line adds one on purpose to
        // some tokens.
        for (int i = 0, n = 1 + pick(8); i < n; ++i) t += odd[pick(sizeof odd - 1)];
        if (pick(8) == 0) t += '\0';
        return t;
      }
      case 1:
        return std::string(pick(2) ? "All" : "a") + (pick(2) ? "/All" : "");
      default:
        // Each of the parts can be missing, so a token may come out empty; the blanks around it
        // then simply join.
        if (pick(3) == 0) t += number() + ":";
        if (pick(2) == 0) t += (pick(10) == 0 ? "" : number()) + "/";
        t += pick(20) == 0 ? "" : number();
        if (pick(4) == 0) t += "." + (pick(3) == 0 ? "" : number());
        return t;
    }
  };
  auto blanks = [&] {
    std::string b;
    for (int i = 0, n = 1 + (pick(6) == 0 ? pick(4) : 0); i < n; ++i) b += pick(5) ? ' ' : '\t';
    return b;
  };
  std::string file;
  for (size_t l = 0; l < lines; ++l) {
    switch (pick(20)) {
      case 0:
        file += ";" + token();
        break;
      case 1:
        file += blanks();
        break;
      case 2:
        break;
      default:
        if (pick(6) == 0) file += '>';
        if (pick(6) == 0) file += blanks();
        for (int i = 0, n = 1 + pick(12); i < n; ++i) file += (i ? blanks() : "") + token();
        if (pick(6) == 0) file += blanks();
    }
    // A bare carriage return ends no line: it is dropped on reading, so this line and the next
    // become one, "1 2\r" and "3 4\n" reading as "1 23 4".
    file += pick(3) == 0 ? "\r\n" : (pick(30) == 0 ? "\r" : "\n");
  }
  if (pick(4) == 0 && !file.empty()) file.pop_back();
  if (pick(6) == 0) file += std::string("\x1A") + token() + "\n";
  return file;
}

TEST(RouteFile, AgreesWithPlainReadingOnRandomFiles) {
  std::mt19937 random(2026);
  TAddress main_aka;
  main_aka.zone = 2;
  main_aka.net = 5020;
  main_aka.node = 50;
  main_aka.point = 0;
  TRouteSettings comparator;
  TRouteSettings preprocessor;
  preprocessor.chain_lines = true;
  preprocessor.context_after = &main_aka;
  for (int round = 0; round < 200; ++round) {
    // Now and then a file larger than the reader's blocks.
    const std::string file = random_route_file(random, round % 50 == 0 ? 6000 : 60);
    for (const TRouteSettings* settings : {&comparator, &preprocessor}) {
      TScopedAddrContext ctx(1, 2, 3, 4);
      const Events want = reference_events(file, *settings);
      const TAddrContext after = addr_context;
      // The reference reading has moved the global context. Without this reset the second reading
      // would start from there, and a first token such as 7 could be read in another net.
      addr_context = TAddrContext{1, 2, 3, 4, NO_DOMAIN};
      TRandomReadSource source(file, random);
      TRecordingSink sink;
      process_route_lines(source, *settings, sink);
      ASSERT_EQ(want, sink.events)
          << "round " << round << (settings->chain_lines ? " (chains)" : "");
      EXPECT_EQ(after.zone, addr_context.zone);
      EXPECT_EQ(after.net, addr_context.net);
      EXPECT_EQ(after.node, addr_context.node);
      EXPECT_EQ(after.point, addr_context.point);
    }
  }
}

TEST(RouteFile, OpenErrorAndProgress) {
  TScopedAddrContext ctx;
  TRecordingSink sink;
  std::ostringstream out, err;
  TConsole console{out, err};
  TRouteSettings settings;
  TMemoryFiles files;
  files.files["a.rou"] = "";
  EXPECT_FALSE(process_route_file(files, "x.rou", settings, sink, console));
  EXPECT_EQ("Error, can`t open file x.rou\n", err.str());
  err.str("");
  // An empty file counts as a success: the result tells whether the file was opened, not whether
  // it held any links.
  EXPECT_TRUE(process_route_file(files, "a.rou", settings, sink, console));
  EXPECT_EQ("\376 Reading file a.rou\n", err.str());
  settings.progress = TProgressStream::OUT;
  EXPECT_TRUE(process_route_file(files, "a.rou", settings, sink, console));
  // Exactly one line, so the earlier call with the progress on standard error wrote nothing here.
  EXPECT_EQ("\376 Reading file a.rou\n", out.str());
}

}  // namespace
