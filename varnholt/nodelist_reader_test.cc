// SPDX-License-Identifier: MIT
// Tests of the nodelist reader: line rules, status codes and block edges, for regular
// files (read by their size) and pipes (read to their end), the bytes mostly from memory.
#include "nodelist_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file_opener.h"
#include "memory_files.h"
#include "pipe_feeder.h"
#include "scratch_dir.h"

namespace {

// The next line alone: its length or a negative status, its text in text.
int next_line(nodelist_reader& reader, std::string& text) {
  return read_line(reader, [&](std::string_view line) {
    text = line;
    return false;
  });
}

// The bytes as a regular file of their size, held in memory.
std::unique_ptr<TInputFile> regular(const std::string& bytes) {
  return std::make_unique<TMemoryInput>(bytes);
}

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
    std::string text;
    int length = next_line(*reader, text);
    EXPECT_EQ(length < 0 ? length : READER_OK, reader_status);
    if (length <= 0) {
      got.end = length;
      if (length == 0) got.lines.emplace_back();
      break;
    }
    got.lines.emplace_back(text);
  }
  EXPECT_EQ(READER_OK, close_nodelist(reader));
  return got;
}

// Feeds the bytes through a pipe, as a process substitution or /dev/stdin would.
TDelivered read_through_pipe(const std::string& bytes) {
  TPipeFeeder pipe(bytes);
  return read_all(open_nodelist(system_files().open_input(pipe.path())));
}

// Braces would make a two-character string of n and c.
std::string repeat(char c, size_t n) {
  return std::string(n, c);  // NOLINT(modernize-return-braced-init-list)
}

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

TEST(Reader, DeliversLinesOfRegularFile) {
  for (const TLineCase& c : line_cases()) {
    SCOPED_TRACE(c.name);
    TDelivered got = read_all(open_nodelist(regular(c.bytes)));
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

TEST(Reader, ReadsBlockByBlock) {
  std::string bytes = filler(16384).bytes + "\x1A";  // 16385 bytes
  nodelist_reader* reader = open_nodelist(regular(bytes));
  ASSERT_NE(nullptr, reader);
  EXPECT_TRUE(reader->regular);
  EXPECT_EQ(16385, reader->file_size);
  EXPECT_EQ(16384, reader->bytes_read);
  std::string text;
  while (next_line(*reader, text) > 0) EXPECT_EQ(16384, reader->bytes_read);
  EXPECT_EQ(READER_END_OF_DATA, reader_status);
  EXPECT_EQ(16385, reader->bytes_read);
  EXPECT_EQ(READER_OK, close_nodelist(reader));
}

// Every line with the bytes_read that the progress display would show for it, then the
// reader's result and bytes_read at the end.
struct TFigures {
  std::vector<std::string> lines;
  std::vector<int64_t> bytes_read;
  int end = 0;
  int64_t end_bytes_read = 0;
  bool operator==(const TFigures&) const = default;
};

// The reader as a plain loop over a file of these bytes, of which only the first
// `readable` can be read: blocks of 16384 bytes into one buffer, one byte at a time. The
// large reads and the line feed search of the real reader must give the same figures.
TFigures model_figures(const std::string& file, size_t readable) {
  TFigures got;
  const int64_t size = static_cast<int64_t>(file.size());
  std::string buffer(16384, '\0');
  int64_t bytes_read = 0;
  size_t data_end = 0, position = 0;
  // Reads n bytes to the buffer at place; false when the file cannot deliver them.
  auto read_block = [&](size_t place, int64_t n) {
    if (bytes_read + n > static_cast<int64_t>(readable)) return false;
    std::copy_n(file.begin() + bytes_read, n, buffer.begin() + static_cast<std::ptrdiff_t>(place));
    bytes_read += n;
    data_end = place + static_cast<size_t>(n);
    if (bytes_read == size && n > 0 && buffer[data_end - 1] == '\x1A') --data_end;
    return true;
  };
  if (!read_block(0, std::min<int64_t>(size, 16384))) {
    got.end = READER_READ_FAILED;
    return got;
  }
  for (;;) {
    size_t line_start = position, count = 0;
    int result = 1;
    while (result > 0) {
      if (position == data_end) {
        if (bytes_read == size) {
          result = count == 0 ? READER_END_OF_DATA : READER_BAD_LINE;
          break;
        }
        std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(line_start), count,
                    buffer.begin());
        line_start = 0;
        position = count;
        if (!read_block(position, std::min<int64_t>(16384 - static_cast<int64_t>(count),
                                                    size - bytes_read))) {
          result = READER_READ_FAILED;
        }
        continue;
      }
      char byte = buffer[position++];
      if (byte == '\n') {
        if (count > 0 && buffer[position - 2] == '\r') {
          got.lines.push_back(buffer.substr(line_start, count - 1));
          got.bytes_read.push_back(bytes_read);
          result = 0;
        } else {
          result = READER_BAD_LINE;
        }
        break;
      }
      if (++count > 255) result = READER_BAD_LINE;
    }
    if (result < 0) {
      got.end = result;
      got.end_bytes_read = bytes_read;
      return got;
    }
  }
}

// The same figures from the reader.
TFigures reader_figures(std::unique_ptr<TInputFile> file) {
  TFigures got;
  nodelist_reader* reader = open_nodelist(std::move(file));
  if (reader == nullptr) {
    got.end = reader_status;
    return got;
  }
  for (;;) {
    std::string text;
    int length = next_line(*reader, text);
    if (length < 0) {
      got.end = length;
      got.end_bytes_read = reader->bytes_read;
      break;
    }
    got.lines.emplace_back(text);
    got.bytes_read.push_back(reader->bytes_read);
  }
  close_nodelist(reader);
  return got;
}

// The same figures from read_line taking every line in one call, as the scan does.
TFigures figures_in_one_pass(std::unique_ptr<TInputFile> file) {
  TFigures got;
  nodelist_reader* reader = open_nodelist(std::move(file));
  if (reader == nullptr) {
    got.end = reader_status;
    return got;
  }
  got.end = read_line(*reader, [&](std::string_view line) {
    got.lines.emplace_back(line);
    got.bytes_read.push_back(reader->bytes_read);
    return true;
  });
  EXPECT_EQ(got.end, reader_status);
  got.end_bytes_read = reader->bytes_read;
  close_nodelist(reader);
  return got;
}

// Lists of many lines of every length up to the longest allowed, empty lines, in a third
// of them a bad line somewhere (a line feed alone, a line of 255 characters, one that
// runs on), sometimes a final 0x1A or a last line cut off: a few blocks of 16384 bytes
// and a few fillings of the large buffer.
std::vector<std::string> generated_lists() {
  std::mt19937 random(20270101);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::vector<std::string> lists;
  for (int i = 0; i < 24; ++i) {
    size_t size = i < 8 ? 20000 + below(60000) : 250000 + below(400000);
    unsigned bad_one_in = i % 3 == 0 ? 1500 : 0;
    std::string list;
    while (list.size() < size) {
      unsigned kind = below(100);
      size_t length = kind < 70 ? 10 + below(90) : kind < 90 ? 250 + below(5) : below(3);
      std::string line(length, 'x');
      if (length > 0) line[0] = ',';
      if (bad_one_in != 0 && below(bad_one_in) == 0) {
        const char* const faults[] = {"\n", "\r\r\n", "y", "z\r\n"};
        line = std::string(below(2) == 0 ? length : 254, 'x') + faults[below(4)];
      } else {
        line += "\r\n";
      }
      list += line;
    }
    if (i % 2 == 0) list += '\x1A';
    if (i % 8 == 5) list += ",cut";
    lists.push_back(list);
  }
  return lists;
}

TEST(Reader, GivesTheFiguresOfBlocksOf16384Bytes) {
  for (const std::string& list : generated_lists()) {
    SCOPED_TRACE(list.size());
    TFigures want = model_figures(list, list.size());
    EXPECT_EQ(want, reader_figures(regular(list)));
    EXPECT_EQ(want, figures_in_one_pass(regular(list)));
    // A pipe delivers the same lines and the same end; it has no size to show figures of.
    TFigures piped = reader_figures(std::make_unique<TMemoryInput>(list, std::nullopt));
    EXPECT_EQ(want.lines, piped.lines);
    EXPECT_EQ(want.end, piped.end);
  }
}

TEST(Reader, ReadsTheSameFromTheSystemsFilesAndPipes) {
  const std::string list = generated_lists()[9];
  TScratchDir dir;
  EXPECT_EQ(model_figures(list, list.size()),
            reader_figures(system_files().open_input(dir.write("NODELIST.001", list))));
  TPipeFeeder pipe(list);
  EXPECT_EQ(model_figures(list, list.size()).lines,
            reader_figures(system_files().open_input(pipe.path())).lines);
}

TEST(Reader, FailsWhereA16384ByteBlockMeetsTheEndOfAShortenedFile) {
  std::string list = generated_lists()[10];
  ASSERT_GT(list.size(), 300000u);
  // The file was cut by another program once the reader had read its first 262144
  // bytes: it keeps its size, but delivers no more than that. The reader fails where a
  // block would need bytes behind what the file delivered.
  for (size_t cut : {size_t{100000}, size_t{262144}, size_t{262151}, list.size() - 1000}) {
    SCOPED_TRACE(cut);
    const size_t delivered = std::max(cut, READER_BUFFER_SIZE);
    TFigures got = reader_figures(
        std::make_unique<TMemoryInput>(std::string_view(list).substr(0, delivered), list.size()));
    EXPECT_EQ(READER_READ_FAILED, got.end);
    EXPECT_EQ(model_figures(list, delivered), got);
  }
}

TEST(Reader, CannotOpenMissingFileOrFolder) {
  TScratchDir dir;
  const std::string missing = dir.file("missing");
  for (const std::string& path : {missing, dir.path().string(), std::string()}) {
    SCOPED_TRACE(path);
    reader_status = READER_OK;
    EXPECT_EQ(nullptr, open_nodelist(system_files().open_input(path)));
    EXPECT_EQ(READER_OPEN_FAILED, reader_status);
  }
}

}  // namespace
