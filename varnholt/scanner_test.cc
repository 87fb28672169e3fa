// SPDX-License-Identifier: MIT
// Tests of the nodelist scanner: what it writes for a nodelist's lines, and its format
// and order errors with line numbers that count comments.
#include "scanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fatal_error.h"

namespace {

// What is left after one scan, copied out of the streams so that it outlives them. The map and
// code are filled in for a failed scan too, so a test can look at both.
struct TScanResult {
  std::string map;
  std::string err;
  int code = 0;
};

// Scans the lines with the given masks and returns the map, the console errors and the
// exit code of a fatal error (0 when the scan went through).
TScanResult scan(const std::vector<std::string>& lines, const std::vector<std::string>& masks,
                 bool host_entries = false) {
  TScanResult result;
  std::ostringstream out, err;
  mask_list list;
  // The true is add_mask's quiet setting: it keeps the "Added mask" notices out of err, so that
  // err can be compared exactly with the scanner's own messages. The call stands outside the try
  // below, so a TRunEnd thrown here would leave scan instead of becoming a code.
  for (const std::string& m : masks) add_mask(list, m, true, err);
  auto writer = std::make_unique<map_writer>();
  // The writer sends its bytes to out, which is declared before it and therefore destroyed after
  // it.
  writer->output = std::make_unique<TStreamOutput>(out);
  writer->err = &err;
  // A fresh context for each scan: the line number starts at 0 and no zone, region, host or hub is
  // carried over from another case.
  scan_context context;
  context.host_entries = host_entries;
  context.masks = &list;
  context.writer = writer.get();
  context.err = &err;
  try {
    for (const std::string& line : lines) process_line(context, line);
    // The last map line has no level line after it to end it, so it is ended here. A fatal error
    // skips this step and leaves that line open.
    end_map_line(*writer);
  } catch (const TRunEnd& end) {
    result.code = end.code;
  }
  // The writer buffers its output, so the flush must come before out is read. It stands after the
  // catch so that the entries written before an error reach the map as well.
  flush_map(*writer);
  result.map = out.str();
  result.err = err.str();
  return result;
}

// Covers each place a node can stand: directly under a zone, under a host before its first hub,
// and under a hub. It also has a hub without nodes, a net without hubs, and a net written with a
// leading zero, whose comment shows the number 500 while its addresses keep the digits 0500.
const std::vector<std::string> SMALL_LIST = {
    ";A a small list",
    "Zone,2,Zone_Two,Place,Person,-Unpublished-,300,CM",
    ",1,Direct_Under_Zone,Place,Person,-Unpublished-,300,CM",
    "Region,24,Region_24,Place,Person,-Unpublished-,300,CM",
    "Host,5005,Net_5005,Place,Person,-Unpublished-,300,CM",
    ",1,Before_Any_Hub,Place,Person,-Unpublished-,300,CM",
    "Hub,100,Hub_100,Place,Person,-Unpublished-,300,CM",
    ",101,Node,Place,Person,-Unpublished-,300,CM",
    "Pvt,102,Private,Place,Person,-Unpublished-,300,CM",
    ";S a comment inside the hub",
    "Hold,103,Held,Place,Person,-Unpublished-,300,CM",
    "Down,104,Down,Place,Person,-Unpublished-,300,CM",
    "Hub,200,Hub_200,Place,Person,-Unpublished-,300,CM",
    ",201,Node,Place,Person,-Unpublished-,300,CM",
    "Hub,300,Empty_Hub,Place,Person,-Unpublished-,300,CM",
    "Host,0500,Net_500,Place,Person,-Unpublished-,300,CM",
    "Hub,10,Hub_10,Place,Person,-Unpublished-,300,CM",
    ",11,Node,Place,Person,-Unpublished-,300,CM",
    "Host,5006,No_Hubs,Place,Person,-Unpublished-,300,CM",
    ",1,Node,Place,Person,-Unpublished-,300,CM",
};

TEST(ProcessLine, RoutesNodesOfSelectedNetsThroughTheirHubs) {
  struct TCase {
    std::vector<std::string> masks;
    bool host_entries;
    const char* want;
  };
  const TCase cases[] = {
      {{"all:all"},
       false,
       "; Net 2:5005\r\n"
       "2:5005/100   2:5005/101 2:5005/102 2:5005/103 2:5005/104\r\n"
       "2:5005/200   2:5005/201\r\n"
       "; Net 2:500\r\n"
       "2:0500/10    2:0500/11\r\n"},
      {{"all:all"},
       true,
       "; Net 2:5005\r\n"
       "2:5005/0     2:5005/All\r\n"
       "2:5005/100   2:5005/101 2:5005/102 2:5005/103 2:5005/104\r\n"
       "2:5005/200   2:5005/201\r\n"
       "; Net 2:500\r\n"
       "2:0500/0     2:0500/All\r\n"
       "2:0500/10    2:0500/11\r\n"
       "; Net 2:5006\r\n"
       "2:5006/0     2:5006/All\r\n"},
      // Masks match the digits as written: 500 does not match "0500".
      {{"2:500"}, false, ""},
      {{"2:0500"}, false, "; Net 2:500\r\n2:0500/10    2:0500/11\r\n"},
      {{"2:50??", "-2:5005"}, true, "; Net 2:5006\r\n2:5006/0     2:5006/All\r\n"},
      // Selecting the zone or the region alone writes nothing.
      {{"2:2", "2:24"}, true, ""},
      {{"-all:all"}, true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.want);
    TScanResult got = scan(SMALL_LIST, c.masks, c.host_entries);
    EXPECT_EQ(0, got.code);
    EXPECT_EQ("", got.err);
    EXPECT_EQ(c.want, got.map);
  }
}

// Drives process_line directly to look at the context between lines. The mask list stays empty, so
// no net is selected and nothing is written.
TEST(ProcessLine, KeepsZoneTextAndTakesNetFromEachLevel) {
  std::ostringstream out, err;
  mask_list masks;
  auto writer = std::make_unique<map_writer>();
  writer->output = std::make_unique<TStreamOutput>(out);
  scan_context c;
  c.masks = &masks;
  c.writer = writer.get();
  c.err = &err;
  process_line(c, "Zone,2,x");
  EXPECT_EQ("2", c.zone_text.view());
  EXPECT_EQ("2", c.net_text.view());
  EXPECT_EQ(2, c.net_number);
  process_line(c, "Region,24,x");
  EXPECT_EQ("2", c.zone_text.view());
  EXPECT_EQ("24", c.net_text.view());
  EXPECT_EQ(24, c.region_number);
  // Five digits are the most a number field may have. The text keeps the leading zeros for masks
  // and addresses, while the value comes out as 99.
  process_line(c, "Host,00099,x");
  EXPECT_EQ("00099", c.net_text.view());
  EXPECT_EQ(99, c.host_number);
  process_line(c, "Hub,7,x");
  // The hub's number is stored even in a net that is not selected; only hub_active depends on the
  // masks.
  EXPECT_EQ(7, c.link_node);
  EXPECT_FALSE(c.hub_active);
  EXPECT_EQ(4, c.line_number);
}

// The last of the lines is the one that fails, so the line number in want equals the number of
// lines.
struct TErrorCase {
  std::vector<std::string> lines;
  const char* want;
};

const char* const ZONE = "Zone,2,x";
const char* const REGION = "Region,24,x";
const char* const HOST = "Host,5005,x";
const char* const HUB = "Hub,100,x";

TEST(ProcessLine, ReportsFormatAndOrderErrors) {
  const TErrorCase cases[] = {
      {{"Region,24,x"}, "Bad Nodelist: found Region without prior Zone (line 1)\n"},
      {{ZONE, "Host,5005,x"}, "Bad Nodelist: found Host without prior Region (line 2)\n"},
      {{ZONE, REGION, "Hub,1,x"}, "Bad Nodelist: found Hub without prior Host (line 3)\n"},
      {{"Hub,1,x"}, "Bad Nodelist: found Hub without prior Host (line 1)\n"},
      // A new zone forgets the region, a new region the host.
      {{ZONE, REGION, HOST, "Zone,3,x", "Host,1,x"},
       "Bad Nodelist: found Host without prior Region (line 5)\n"},
      {{ZONE, REGION, HOST, "Region,25,x", "Hub,1,x"},
       "Bad Nodelist: found Hub without prior Host (line 5)\n"},
      // The order is checked before the number field.
      {{"Region,x"}, "Bad Nodelist: found Region without prior Zone (line 1)\n"},
      // Zone 0 counts as no zone.
      {{"Zone,0,x", REGION}, "Bad Nodelist: found Region without prior Zone (line 2)\n"},
      // The line number counts comments.
      {{";A", ";S", ";E", ";", "Pvt1,x"}, "Bad Nodelist: format error (line 5)\n"},
      {{"pvt,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{"zone,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{"ZONE,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{" ,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Point,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Boss,1:2/3"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Hubx,1,x"}, "Bad Nodelist: format error (line 1)\n"},
      // The same keywords on lines of 8 bytes or more, which are told apart word-wise.
      {{"Pvtx,1,Node_name"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Hold 1,Node_name"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Downs,1,Node_name"}, "Bad Nodelist: format error (line 1)\n"},
      {{"pvt,1,Node_name"}, "Bad Nodelist: format error (line 1)\n"},
      {{" ,1,Node_name"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Zone 1,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{std::string("\0,1", 3)}, "Bad Nodelist: format error (line 1)\n"},
      {{"Down"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Zone,"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Zone,2"}, "Bad Nodelist: format error (line 1)\n"},
      {{"Zone,123456,x"}, "Bad Nodelist: format error (line 1)\n"},
      {{ZONE, REGION, "Host,123456,x"}, "Bad Nodelist: format error (line 3)\n"},
      {{ZONE, REGION, "Host,5005"}, "Bad Nodelist: format error (line 3)\n"},
      {{ZONE, REGION, "Host,,x"}, "Bad Nodelist: format error (line 3)\n"},
      {{ZONE, REGION, HOST, "Hub,1x,x"}, "Bad Nodelist: format error (line 4)\n"},
      // A bad node number matters only where the node is written.
      {{ZONE, REGION, HOST, HUB, ",abc,x"}, "Bad Nodelist: format error (line 5)\n"},
      {{ZONE, REGION, HOST, HUB, "Pvt,1"}, "Bad Nodelist: format error (line 5)\n"},
      {{ZONE, REGION, HOST, HUB, std::string(",1\0,x", 5)},
       "Bad Nodelist: format error (line 5)\n"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.lines.back());
    // The all:all mask selects the net, without which the number of a node line would not be
    // examined and the bad ones would pass.
    TScanResult got = scan(c.lines, {"all:all"});
    EXPECT_EQ(VARNHOLT_FATAL, got.code);
    EXPECT_EQ(c.want, got.err);
  }
}

TEST(ProcessLine, ReadsTheNumberOfEveryWrittenNode) {
  // Short and long lines, so that the number is read both byte by byte and eight bytes at
  // a time; "" for a format error.
  struct TCase {
    std::string line;
    // The digits expected in the map, or an empty string where the line must be refused.
    const char* node;
  };
  // Eight bytes or more after the keyword are read as one word, fewer in a loop: ",123456," leaves
  // 7 bytes and ",1234567," leaves 8. The odd bytes try the word's arithmetic: ':' is 0x3A, so its
  // high half is 3 but adding 6 makes it 4; '/' is 0x2F, with high half 2; 0xFA plus 6 carries
  // into the next byte, which must not change the count before it. The literal with \xFA before 1
  // is split because the escape would otherwise take in the 1.
  const TCase cases[] = {
      {",1,Node_1,x", "1"},
      {",0,Node_0,x", "0"},
      {",12345,Node,x", "12345"},
      {",42,\xFA\xFA\xFA\xFA\xFA", "42"},
      {",5,", "5"},
      {",12345,", "12345"},
      {"Pvt,9876,Private", "9876"},
      {",123456,Node,x", ""},
      {",12345678", ""},
      {",1234567,", ""},
      {",123456,", ""},
      {",12:45,Node_x", ""},
      {",12/45,Node_x", ""},
      {",1\xB2"
       ",Node_xx",
       ""},
      {",\xFA"
       "1,Node_xx",
       ""},
      {",7\xFA,Node_xx", ""},
      {",,Node_without", ""},
      {",12 ,Node_blank", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    TScanResult got = scan({ZONE, REGION, HOST, HUB, c.line}, {"all:all"});
    if (*c.node == '\0') {
      EXPECT_EQ(VARNHOLT_FATAL, got.code);
      EXPECT_EQ("Bad Nodelist: format error (line 5)\n", got.err);
    } else {
      EXPECT_EQ(0, got.code);
      // Comparing the whole map also shows that none of the bytes after the digits, which are
      // copied along with them, end up in the output.
      EXPECT_EQ("; Net 2:5005\r\n2:5005/100   2:5005/" + std::string(c.node) + "\r\n", got.map);
    }
  }
}

TEST(ProcessLine, PassesOverNodesThatAreNotWritten) {
  // The first two lists use short lines, which go through process_keyword_line; the node lines of
  // the third are long enough to be passed over by their first 8 bytes in process_line.
  const std::vector<std::vector<std::string>> lists = {
      {ZONE, ",abc,x", REGION, ",", HOST, "Pvt,1", HUB, ",1,x"},  // not under a hub
      {ZONE, REGION, "Host,5006,x", HUB, ",abc,x", "Down,"},      // net not selected
      {ZONE, ",abc,Node_name", "Pvt,,Node_name", "Hold,x,Node_name", "Down,1x,Node_name",
       ";S a comment line"},
  };
  for (const auto& lines : lists) {
    TScanResult got = scan(lines, {"2:5005"});
    EXPECT_EQ(0, got.code);
    EXPECT_EQ("", got.err);
  }
}

// A level line ends the map line even when it repeats the current hub or host: the numbers are not
// compared with the previous ones. The repeated Host line also brings the net comment again.
TEST(ProcessLine, EndsMapLineAtEveryLevelLine) {
  TScanResult got = scan(
      {ZONE, REGION, HOST, HUB, ",1,x", "Hub,100,x", ",2,x", "Host,5005,x", "Hub,100,x", ",3,x"},
      {"all:all"});
  EXPECT_EQ(
      "; Net 2:5005\r\n"
      "2:5005/100   2:5005/1\r\n"
      "2:5005/100   2:5005/2\r\n"
      "; Net 2:5005\r\n"
      "2:5005/100   2:5005/3\r\n",
      got.map);
}

}  // namespace
