// SPDX-License-Identifier: MIT
// The DOS text line reader.
#include "text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds bytes a few at a time, so that lines cross block ends.
class TTrickleSource : public TByteSource {
 public:
  TTrickleSource(std::string data, size_t step) : data_(std::move(data)), step_(step) {}
  // Gives at most step_ bytes a call, however much is asked for. Once at_ reaches the end of data_
  // the minimum is 0, which tells the reader that the source has nothing more.
  size_t read(char* buffer, size_t size) override {
    size_t n = std::min({size, step_, data_.size() - at_});
    data_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t step_;
  size_t at_ = 0;
};

std::vector<std::string> lines_of(const std::string& bytes, size_t step = 1 << 20) {
  TTrickleSource source(bytes, step);
  TTextLineReader reader(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next_line(line)) {
    // Each line is copied, because the view is valid only until the next call of next_line.
    lines.emplace_back(line);
    // The route reader's scans stop at the line feed after every line.
    EXPECT_EQ('\n', *(line.data() + line.size())) << "after line " << lines.size();
  }
  return lines;
}

using Lines = std::vector<std::string>;

struct TReaderCase {
  const char* name;
  std::string bytes;
  Lines want;
};

// Bytes that hold a NUL or a 0x1A are given with their length. The literals are split after \x1A
// because the hex escape would otherwise take in the b or the c that follows.
const TReaderCase READER_CASES[] = {
    {"empty file", "", {}},
    {"lf ends", "a\nb\n", {"a", "b"}},
    {"no final line feed", "a\nb", {"a", "b"}},
    {"cr lf ends", "a\r\nb\r\n", {"a", "b"}},
    {"lone cr dropped anywhere", "a\rb\r\r\nc", {"ab", "c"}},
    {"0x1A ends the file",
     std::string("a\r\n\x1A"
                 "b\n",
                 6),
     {"a"}},
    {"0x1A mid line",
     std::string("ab\x1A"
                 "cd\n",
                 6),
     {"ab"}},
    {"empty lines kept", "\n\na\n", {"", "", "a"}},
    {"nul is a character", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    {"8-bit bytes", "\xFE\xFF\xB3\n", {"\xFE\xFF\xB3"}},
};

TEST(TTextLineReader, SplitsDosText) {
  for (const TReaderCase& c : READER_CASES) {
    // With steps of 1 and 3 bytes, line ends and carriage returns fall at different places in the
    // reads; the last step hands each case over in one piece if the reader asks for enough.
    for (size_t step : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      EXPECT_EQ(c.want, lines_of(c.bytes, step));
    }
  }
}

TEST(TTextLineReader, LongLinesAreReadWhole) {
  std::string big(300000, 'x');
  std::string crs;
  // 200000 bytes that shrink to a line of 100000 once the carriage returns are dropped.
  for (int i = 0; i < 100000; ++i) crs += "y\r";
  Lines want = {"a", big, "b", std::string(100000, 'y')};
  EXPECT_EQ(want, lines_of("a\n" + big + "\nb\r\n" + crs + "\n"));
  EXPECT_EQ((Lines{std::string(253, 'z')}), lines_of(std::string(253, 'z') + "\r\n"));
}

TEST(NextToken, SplitsAtBlanksAndTabsOnly) {
  // Tokens of every length around the eight-byte steps, with every byte value inside.
  for (size_t length = 1; length < 40; ++length) {
    std::string token;
    for (size_t i = 0; i < length; ++i) {
      char c = static_cast<char>((i * 37 + length) % 256);
      // A separator would cut the token in two, so it becomes an x and the length stays: length 32
      // gives a blank at i = 0, length 9 a tab.
      token += (c == ' ' || c == '\t') ? 'x' : c;
    }
    std::string line = " \t";
    // The first token ends at a tab, the second at a blank.
    line.append(token).append("\t").append(token).append(" ");
    std::string_view rest = line, got;
    SCOPED_TRACE(length);
    ASSERT_TRUE(next_token(rest, got));
    EXPECT_EQ(token, got);
    ASSERT_TRUE(next_token(rest, got));
    EXPECT_EQ(token, got);
    // Only the closing blank is left here.
    EXPECT_FALSE(next_token(rest, got));
    EXPECT_TRUE(rest.empty());
  }
}

}  // namespace
