// The route file reading procedure with the settings of both programs.
#include "route_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "addr_context_guard.h"

namespace {

// Records what the reader hands out, one text per event.
class TRecordingSink : public TRouteSink {
 public:
  void on_link(const TAddress& link) override { events.push_back("link " + link.to_text()); }
  void on_pair(const TAddress& via, const TAddress& routed, bool chain_first) override {
    events.push_back(via.to_text() + (chain_first ? " >> " : " -> ") + routed.to_text());
  }
  std::vector<std::string> events;
};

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
  EXPECT_EQ((Events{"link 2:5020/100", "2:5020/100 -> 2:5020/200", "2:5020/100 -> 2:5030/1",
                    "2:5020/100 -> 2:5030/2", "link 2:5020/101", "2:5020/101 -> 2:5020/300"}),
            read("2:5020/100 200 5030/1 2\n101 300\n", comparator));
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
  EXPECT_EQ((Events{"link 2:5020/100", "2:5020/100 -> 2:5020/200", "link 2:5010/101",
                    "2:5010/101 -> 2:5010/300"}),
            read("2:5020/100 200\n101 300\n", preprocessor));
}

TEST(RouteFile, ChainLines) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings chains;
  chains.chain_lines = true;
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
  EXPECT_EQ((Events{"link 2:5020/1", "2:5020/1 -> 2:5020/2", "link 2:5020/7",
                    "2:5020/7 -> 2:5020/8", "link 2:5020/0", "2:5020/0 -> 2:5020/9"}),
            read(bytes, chains));
}

TEST(RouteFile, LinkAloneMovesContextOnly) {
  TScopedAddrContext ctx;
  use_points = false;
  TRouteSettings comparator;
  EXPECT_EQ((Events{"link 3:100/1", "link 3:100/2", "3:100/2 -> 3:100/3"}),
            read("3:100/1\n2 3", comparator));
}

TEST(RouteFile, OpenErrorAndProgress) {
  TScopedAddrContext ctx;
  TRecordingSink sink;
  std::ostringstream out, err;
  TConsole console{out, err};
  TRouteSettings settings;
  EXPECT_FALSE(process_route_file("/nonexistent/x.rou", settings, sink, console));
  EXPECT_EQ("Error, can`t open file /nonexistent/x.rou\n", err.str());
  EXPECT_FALSE(process_route_file(".", settings, sink, console));
  err.str("");
  EXPECT_TRUE(process_route_file("/dev/null", settings, sink, console));
  EXPECT_EQ("\376 Reading file /dev/null\n", err.str());
  settings.progress = TProgressStream::OUT;
  EXPECT_TRUE(process_route_file("/dev/null", settings, sink, console));
  EXPECT_EQ("\376 Reading file /dev/null\n", out.str());
}

}  // namespace
