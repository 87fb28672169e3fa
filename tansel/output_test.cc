// SPDX-License-Identifier: MIT
// The output file writer: CR LF lines, and failures that are reported, not hidden.
#include "output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "scratch_dir.h"

namespace {

TEST(LineWriter, EndsLinesWithCrLf) {
  TScratchDir dir;
  std::ostringstream out, err;
  TConsole console{out, err};
  TLineWriter w(system_files(), dir.file("f"), console);
  w.put("a\tb ");
  w.end_line();
  w.end_line();
  w.put(";");
  EXPECT_TRUE(w.finish());
  EXPECT_EQ("a\tb \r\n\r\n;", dir.read("f"));
  EXPECT_EQ("", err.str());
}

TEST(LineWriter, ReportsEveryKindOfFailureOnce) {
  TScratchDir dir;
  struct TCase {
    std::string name;
    std::string want_err;
  };
  const TCase cases[] = {
      {"/dev/full", "Can`t write output file /dev/full\n"},
      {dir.file(""), "Can`t create output file " + dir.file("") + "\n"},
      {dir.file("no/such"), "Can`t create output file " + dir.file("no/such") + "\n"},
      {std::string("out\0x", 5), std::string("Can`t create output file out\0x\n", 31)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    TConsole console{out, err};
    TLineWriter w(system_files(), c.name, console);
    // Enough lines for several buffer flushes.
    for (int i = 0; i < 20000; ++i) {
      w.put("2:5020/1\t2:5020/2 2:5020/3 ");
      w.end_line();
    }
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(c.want_err, err.str());
  }
  // The name with a NUL byte was not cut at the NUL.
  EXPECT_FALSE(std::filesystem::exists("out"));
}

}  // namespace
