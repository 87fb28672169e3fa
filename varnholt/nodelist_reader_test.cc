// Tests of the nodelist reader: line rules, status codes and block edges, for regular
// files (read by their size) and pipes (read to their end).
#include "nodelist_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipe_feeder.h"
#include "scratch_dir.h"

namespace {

// Writes a nodelist into a scratch folder removed with the fixture.
class ReaderTest : public ::testing::Test {
 protected:
  std::string write(const std::string& bytes) { return dir_.write("nodelist", bytes); }

  TScratchDir dir_;
};

// What the reader delivered: every line up to the first result of 0 or less, then that
// result ("" for a delivered empty line stops the list, as the scan loop does).
struct TDelivered {
  std::vector<std::string> lines;
  int end = 0;
};

TDelivered read_all(nodelist_reader* reader) {
  TDelivered got;
  if (reader == nullptr) {
    got.end = reader_status;
    return got;
  }
  for (;;) {
    int length = read_line(*reader);
    EXPECT_EQ(length < 0 ? length : READER_OK, reader_status);
    if (length <= 0) {
      got.end = length;
      if (length == 0) got.lines.push_back("");
      break;
    }
    got.lines.emplace_back(line_text(*reader, length));
  }
  EXPECT_EQ(READER_OK, close_nodelist(reader));
  return got;
}

// Feeds the bytes through a pipe, as a process substitution or /dev/stdin would.
TDelivered read_through_pipe(const std::string& bytes) {
  TPipeFeeder pipe(bytes);
  return read_all(open_nodelist(pipe.path()));
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

struct TLineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  int end;
};

// Comment lines of at most 100 bytes (CR LF included), exactly size bytes in all.
struct TFiller {
  std::string bytes;
  std::vector<std::string> lines;
};
TFiller filler(size_t size) {
  TFiller f;
  while (f.bytes.size() < size) {
    size_t left = size - f.bytes.size();
    size_t take = left > 103 ? 100 : (left > 100 ? left - 50 : left);
    std::string line = repeat(';', take - 2);
    f.bytes += line + "\r\n";
    f.lines.push_back(line);
  }
  return f;
}

std::vector<std::string> plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<TLineCase> line_cases() {
  std::string long_ok = repeat('x', 254);
  TFiller first_block = filler(16379);  // then a 5-byte line: the block ends at its LF
  TFiller near_edge = filler(16381);    // the block edge falls between ",1" CR and LF
  TFiller before_long = filler(16200);  // a long line crosses the edge
  std::vector<TLineCase> cases = {
      {"empty file", "", {}, READER_END_OF_DATA},
      {"one line", ",1,a\r\n", {",1,a"}, READER_END_OF_DATA},
      {"final 0x1A", ",1\r\n,2\r\n\x1A", {",1", ",2"}, READER_END_OF_DATA},
      {"only 0x1A", "\x1A", {}, READER_END_OF_DATA},
      {"two 0x1A", ",1\r\n\x1A\x1A", {",1"}, READER_BAD_LINE},
      {"0x1A inside", "\x1A\r\n,2\r\n", {"\x1A", ",2"}, READER_END_OF_DATA},
      {"no final line end", ",1\r\n,2", {",1"}, READER_BAD_LINE},
      {"CR without LF at end", ",1\r\n,2\r", {",1"}, READER_BAD_LINE},
      {"0x1A after cut line", ",1\r\n,2\x1A", {",1"}, READER_BAD_LINE},
      {"LF only", ",1\n,2\n", {}, READER_BAD_LINE},
      {"LF first", "\n", {}, READER_BAD_LINE},
      {"LF only later", ",1\r\n,2\n", {",1"}, READER_BAD_LINE},
      {"CR CR LF", ",1\r\r\n", {",1\r"}, READER_END_OF_DATA},
      {"empty line", ",1\r\n\r\n,3\r\n", {",1", ""}, READER_OK},
      {"NUL is data", std::string(",\0x\r\n", 5), {std::string(",\0x", 3)}, READER_END_OF_DATA},
      {"254 characters", long_ok + "\r\n,2\r\n", {long_ok, ",2"}, READER_END_OF_DATA},
      {"255 characters", long_ok + "x\r\n", {}, READER_BAD_LINE},
      {"255 characters later", ",1\r\n" + long_ok + "x\r\n", {",1"}, READER_BAD_LINE},
      {"long line without end", repeat('x', 100000), {}, READER_BAD_LINE},
      {"0x1A alone in second block", first_block.bytes + "Z,1\r\n\x1A",
       plus(first_block.lines, {"Z,1"}), READER_END_OF_DATA},
      {"CR LF split by block edge", near_edge.bytes + ",1\r\n,2\r\n",
       plus(near_edge.lines, {",1", ",2"}), READER_END_OF_DATA},
      {"254 characters across the edge", before_long.bytes + long_ok + "\r\n",
       plus(before_long.lines, {long_ok}), READER_END_OF_DATA},
      {"255 characters across the edge", before_long.bytes + long_ok + "x\r\n", before_long.lines,
       READER_BAD_LINE},
  };
  // Many lines of every length crossing several block edges.
  TLineCase many{"many lines across edges", "", {}, READER_END_OF_DATA};
  for (int i = 0; i < 3000; ++i) {
    std::string line = "," + std::to_string(i) + "," + repeat('a', static_cast<size_t>(i % 250));
    if (line.size() > 254) line.resize(254);
    many.bytes += line + "\r\n";
    many.lines.push_back(line);
  }
  many.bytes += "\x1A";
  cases.push_back(many);
  return cases;
}

TEST_F(ReaderTest, DeliversLinesOfRegularFile) {
  for (const TLineCase& c : line_cases()) {
    SCOPED_TRACE(c.name);
    TDelivered got = read_all(open_nodelist(write(c.bytes)));
    EXPECT_EQ(c.lines, got.lines);
    EXPECT_EQ(c.end, got.end);
  }
}

TEST(ReaderPipe, DeliversLinesOfPipeAlike) {
  for (const TLineCase& c : line_cases()) {
    SCOPED_TRACE(c.name);
    TDelivered got = read_through_pipe(c.bytes);
    EXPECT_EQ(c.lines, got.lines);
    EXPECT_EQ(c.end, got.end);
  }
}

TEST_F(ReaderTest, ReadsBlockByBlock) {
  std::string bytes = filler(16384).bytes + "\x1A";  // 16385 bytes
  nodelist_reader* reader = open_nodelist(write(bytes));
  ASSERT_NE(nullptr, reader);
  EXPECT_TRUE(reader->regular);
  EXPECT_EQ(16385, reader->file_size);
  EXPECT_EQ(16384, reader->bytes_read);
  while (read_line(*reader) > 0) EXPECT_EQ(16384, reader->bytes_read);
  EXPECT_EQ(READER_END_OF_DATA, reader_status);
  EXPECT_EQ(16385, reader->bytes_read);
  EXPECT_EQ(READER_OK, close_nodelist(reader));
}

TEST_F(ReaderTest, CannotOpenMissingFileOrFolder) {
  const std::string missing = dir_.file("missing");
  for (const std::string& path : {missing, dir_.path().string(), std::string()}) {
    SCOPED_TRACE(path);
    reader_status = READER_OK;
    EXPECT_EQ(nullptr, open_nodelist(path));
    EXPECT_EQ(READER_OPEN_FAILED, reader_status);
  }
}

}  // namespace
