// SPDX-License-Identifier: MIT
// Tests of the routing map writer: the link field, the 80-column limit and the pending
// net comment, written through a string stream.
#include "map_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "fatal_error.h"

namespace {

// One entry, its net and link set for it alone.
void write_entry(map_writer& writer, std::string_view zone_text, std::string_view net_text,
                 int32_t link_node, std::string_view node_text) {
  set_entry_net(writer, zone_text, net_text);
  set_entry_link(writer, link_node);
  write_map_entry(writer, node_text);
}

// A writer whose map goes to a string.
struct TMapFixture {
  std::ostringstream out, err;
  std::unique_ptr<map_writer> writer = std::make_unique<map_writer>();
  TMapFixture() {
    writer->output = std::make_unique<TStreamOutput>(out);
    writer->err = &err;
    writer->name = "standard output";
  }
  std::string map() const {
    end_map_line(*writer);
    close_map(*writer);
    return out.str();
  }
};

TEST(MapWriter, WritesNetWithHostEntryAndTwoHubs) {
  TMapFixture f;
  set_net_comment(*f.writer, 2, 5005);
  write_entry(*f.writer, "2", "5005", 0, "All");
  end_map_line(*f.writer);
  for (const char* node : {"101", "102", "103"}) write_entry(*f.writer, "2", "5005", 100, node);
  end_map_line(*f.writer);
  write_entry(*f.writer, "2", "5005", 200, "201");
  EXPECT_EQ(
      "; Net 2:5005\r\n"
      "2:5005/0     2:5005/All\r\n"
      "2:5005/100   2:5005/101 2:5005/102 2:5005/103\r\n"
      "2:5005/200   2:5005/201\r\n",
      f.map());
}

TEST(MapWriter, StartsNewLineBeforeColumn80) {
  struct TCase {
    const char* net;
    int hub;
    int entries;
    const char* node_prefix;
    const char* want;
  };
  const TCase cases[] = {
      // Entries of 12 characters: five fit after the link field (72 columns).
      {"5005", 1000, 6, "100",
       "2:5005/1000  2:5005/1001 2:5005/1002 2:5005/1003 2:5005/1004 2:5005/1005\r\n"
       "2:5005/1000  2:5005/1006\r\n"},
      // Entries of 11 characters: six fit (78 columns), the next line repeats the link.
      {"5005", 100, 11, "10",
       "2:5005/100   2:5005/101 2:5005/102 2:5005/103 2:5005/104 2:5005/105 2:5005/106\r\n"
       "2:5005/100   2:5005/107 2:5005/108 2:5005/109 2:5005/1010 2:5005/1011\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.want);
    TMapFixture f;
    for (int i = 1; i <= c.entries; ++i) {
      std::string node = c.node_prefix + std::to_string(i);
      write_entry(*f.writer, "2", c.net, c.hub, node);
    }
    EXPECT_EQ(c.want, f.map());
  }
}

TEST(MapWriter, KeepsLongLinkFieldUnpadded) {
  TMapFixture f;
  for (const char* node : {"12345", "23456", "34567", "45678"}) {
    write_entry(*f.writer, "32767", "12345", 99999, node);
  }
  // 17 + 3 entries of 18 = 71 columns; a fourth would reach 89.
  EXPECT_EQ(
      "32767:12345/99999 32767:12345/12345 32767:12345/23456 32767:12345/34567\r\n"
      "32767:12345/99999 32767:12345/45678\r\n",
      f.map());
  TMapFixture g;
  write_entry(*g.writer, "2", "50050", 1000, "1");  // exactly 12 characters
  EXPECT_EQ("2:50050/1000 2:50050/1\r\n", g.map());
}

TEST(MapWriter, WritesCommentOnlyAboveANetsFirstLine) {
  TMapFixture f;
  set_net_comment(*f.writer, 2, 5001);  // a net whose hubs are all empty
  end_map_line(*f.writer);
  set_net_comment(*f.writer, 2, 5002);
  write_entry(*f.writer, "2", "05002", 7, "8");
  end_map_line(*f.writer);
  write_entry(*f.writer, "2", "05002", 9, "10");
  set_net_comment(*f.writer, 3, 1);  // never followed by an entry
  EXPECT_EQ(
      "; Net 2:5002\r\n"
      "2:05002/7    2:05002/8\r\n"
      "2:05002/9    2:05002/10\r\n",
      f.map());
}

// A stream buffer that refuses every byte, like a full disk.
struct TFullBuffer : std::streambuf {
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(MapWriter, FailedWriteIsFatal) {
  TFullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  auto writer = std::make_unique<map_writer>();
  writer->output = std::make_unique<TStreamOutput>(out);
  writer->err = &err;
  writer->name = "standard output";
  write_entry(*writer, "2", "5005", 100, "101");
  end_map_line(*writer);
  try {
    close_map(*writer);
    ADD_FAILURE() << "no error";
  } catch (const TRunEnd& end) {
    EXPECT_EQ(VARNHOLT_FATAL, end.code);
  }
  EXPECT_EQ("Can't write standard output\n", err.str());
}

}  // namespace
