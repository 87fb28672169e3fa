// SPDX-License-Identifier: MIT
// Address parsing, formatting, matching and token finding.
#include "address.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "addr_context_guard.h"

namespace {

// One row of the parse table: a text, and what to_text must give after one parse with use_points
// on and with it off.
struct TParseCase {
  // A view with its own length, so that a row can hold a zero byte: "1\0:2/3.4" is given as 8
  // characters, where a plain C string would end after the "1".
  std::string_view text;
  const char* with_points;
  const char* without_points;
};

// Context 2:5020/100.7, every text parsed into a new record.
const TParseCase PARSE_CASES[] = {
    {"2:5021/200.3", "2:5021/200.3", "2:5021/200"},
    {"2:5021/200", "2:5021/200.7", "2:5021/200"},
    {"5021/200", "2:5021/200.7", "2:5021/200"},
    {"200", "2:5020/200.7", "2:5020/200"},
    {".3", "2:5020/100.3", "2:5020/100"},
    {"200.", "2:5020/200.0", "2:5020/200"},
    {"2:5021", "2:5020/5021.7", "2:5020/5021"},
    {"5021/", "2:5021/100.7", "2:5021/100"},
    {"/200", "2:5020/100.7", "2:5020/100"},
    {"2:/200", "2:5020/100.7", "2:5020/100"},
    {":5021/200", "0:5020/100.7", "0:5020/100"},
    {"2::5021/200", "2:5021/200.7", "2:5021/200"},
    {"2:0/200", "2:5020/200.7", "2:5020/200"},
    {"2:5021/0", "2:5021/0.7", "2:5021/0"},
    {"All", "All:All/All.7", "All:All/All"},
    {"abc", "All:All/All.7", "All:All/All"},
    {"2:All", "2:All/All.7", "2:All/All"},
    {"All.5", "All:All/All.5", "All:All/All"},
    {"All/All", "2:All/All.All", "2:All/All"},
    {"All:All/All", "All:All/All.All", "All:All/All"},
    {"2:5021/All", "2:5021/All.All", "2:5021/All"},
    {".All", "2:5020/100.All", "2:5020/100"},
    {"200.All", "2:5020/200.All", "2:5020/200"},
    {"-1", "2:5020/All.7", "2:5020/All"},
    {"Bob", "2:5020/0.7", "2:5020/0"},
    {"100x.5", "2:5020/100.7", "2:5020/100"},
    {"1.2.3", "2:5020/1.2", "2:5020/1"},
    {"3:5021/200@fidonet", "3:5021/200.7", "3:5021/200"},
    // Beyond the basic forms: wrap-around, signs, short wildcard words, odd separators.
    {"4294967295", "2:5020/All.7", "2:5020/All"},
    {"4294967296", "2:5020/0.7", "2:5020/0"},
    {"2147483648", "2:5020/-2147483648.7", "2:5020/-2147483648"},
    {"+12", "2:5020/12.7", "2:5020/12"},
    {"Al.5", "All:All/All.7", "All:All/All"},
    {"Allx.5", "All:All/All.7", "All:All/All"},
    {"1:2:3/4", "1:2/4.7", "1:2/4"},
    {"2:", "2:5020/100.7", "2:5020/100"},
    {"2:5021/200/300", "2:5021/200.7", "2:5021/200"},
    {">2:5020/100", "0:5020/100.7", "0:5020/100"},
    {";", "2:5020/0.7", "2:5020/0"},
    {"1/.5", "2:1/0.5", "2:1/0"},
    {"-5.3", "2:5020/-5.7", "2:5020/-5"},
    {"5021/200.", "2:5021/200.0", "2:5021/200"},
    {"a:a/a.a", "All:All/All.All", "All:All/All"},
    {"a:b/c.d", "All:5020/0.7", "All:5020/0"},
    {std::string_view("1\0:2/3.4", 8), "1:2/3.4", "1:2/3"},
    {std::string_view("5\0.9", 4), "2:5020/5.7", "2:5020/5"},
};

// Traced for "/200": no digit starts it, so the shortcut gives up; the general rules read the net
// as 0, which becomes the context's 5020, find no second token after the "/", and so take node 100
// from the context.
TEST(AddressParse, TakesMissingPartsFromContext) {
  for (bool points : {true, false}) {
    for (const TParseCase& c : PARSE_CASES) {
      // Made anew for each row: it turns the switches back on after a pass with use_points off,
      // and must stand before the TAddress, whose constructor copies the context.
      TScopedAddrContext ctx(2, 5020, 100, 7);
      SCOPED_TRACE(std::string(c.text) + (points ? " (points on)" : " (points off)"));
      TAddress address;
      address.parse(c.text);
      // Set only after the parse, since the parser does not read it: the switch changes the text
      // that to_text writes, not the record.
      use_points = points;
      EXPECT_EQ(points ? c.with_points : c.without_points, address.to_text());
      EXPECT_EQ(0, address.status);
    }
  }
}

// parse falls back to parse_by_rules when the shortcut returns null, so for such texts this checks
// that the failed attempt left the record untouched; for plain forms it compares two separate
// readers.
TEST(AddressParse, ShortcutAgreesWithGeneralRules) {
  // Random texts over the characters that matter, parsed both ways from the same record.
  const char alphabet[] = "0123456789::://..--+aAx \t";
  // A fixed seed, so a failing text comes up again on the next run.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    TScopedAddrContext ctx(2, 5020, 100, 7);
    std::string text;
    int length = 1 + static_cast<int>(random() % 12);
    // The - 1 keeps the array's closing zero byte out of the draw.
    for (int j = 0; j < length; ++j) text += alphabet[random() % (sizeof alphabet - 1)];
    // Each third text becomes a plain zone:node form. The zone goes up to 4294967295, so values
    // from 2147483648 on wrap to negative numbers.
    if (i % 3 == 0) text = std::to_string(random()) + ":" + std::to_string(random() % 70000);
    TAddress fast, general;
    // Unlike the context's point 7: a reader that filled a missing point from the context would
    // print .7 where the other prints .9.
    fast.point = general.point = 9;
    fast.parse(text);
    general.parse_by_rules(text);
    ASSERT_EQ(general.to_text(), fast.to_text()) << "text: " << text;
  }
}

TEST(AddressParse, ShortcutAgreesOnDigitRunsAroundEightBytes) {
  // Digit runs read eight bytes at a time end at every place of the word, then at bytes
  // just outside "0" to "9" and at high bytes whose addition carries; runs of eight and
  // more go on one by one and wrap modulo 2^32.
  const std::string_view runs[] = {"1",        "1234567",     "12345678",   "123456789",
                                   "00000000", "99999999999", "4294967296", "42949672950"};
  const std::string_view stops[] = {"", "/", ":", ".", " ", "?", "\x7F", "@", "\xFA", "\xFF", "\t"};
  const std::string_view tails[] = {"", "7", "12345678", "5/123456789", ".", ".99999999"};
  // 8 runs, 11 stops, 6 tails and 4 heads make 2112 texts. Run "4294967296" with stop "/" and tail
  // "7" has a net that wraps to 0 and so becomes the context's: 2:5020/7.9.
  for (std::string_view run : runs) {
    for (std::string_view stop : stops) {
      for (std::string_view tail : tails) {
        for (std::string_view head : {"", "2:", "5020/", "12345678:"}) {
          TScopedAddrContext ctx(2, 5020, 100, 7);
          std::string text =
              std::string(head) + std::string(run) + std::string(stop) + std::string(tail);
          TAddress fast, general;
          fast.point = general.point = 9;
          fast.parse(text);
          general.parse_by_rules(text);
          ASSERT_EQ(general.to_text(), fast.to_text()) << "text: " << text;
        }
      }
    }
  }
}

TEST(AddressParse, AllowAllOffReadsWordsAsNumbers) {
  TScopedAddrContext ctx(2, 5020, 100, 7);
  // Has to follow the guard, whose constructor turns the switch on.
  allow_all = false;
  EXPECT_EQ("2:5020/0.7", TAddress().parse("All").to_text());
  // The point stays 7 because the search for the dot passes over digits only and stops at the "A".
  EXPECT_EQ("2:5020/0.7", TAddress().parse("2:5020/All.All").to_text());
  // Here the dot is reached, and "All" after it reads as number 0.
  EXPECT_EQ("2:5020/3.0", TAddress().parse("3.All").to_text());
}

TEST(AddressParse, ParsesOverTheRecordItIsGiven) {
  // Parts the parser leaves alone keep the record's value, not the context's.
  TScopedAddrContext ctx(2, 5020, 100, 7);
  TAddress address;
  address.point = 9;
  // Set by hand, since parse never writes the domain.
  address.domain = intern_domain("fidonet");
  address.parse("3:5030/1");
  EXPECT_EQ("3:5030/1.9@fidonet", address.to_text());
  show_domain = false;
  EXPECT_EQ("3:5030/1.9", address.to_text());
}

TEST(AddressText, NumberText) {
  // All, and every other number in decimal.
  EXPECT_EQ("All", number_text(ALL_NUMBER));
  EXPECT_EQ("0", number_text(0));
  EXPECT_EQ("-2", number_text(-2));
  // Written as a difference because 2147483648 does not fit a 32-bit int, and the minus sign is
  // applied only after the literal is read.
  EXPECT_EQ("-2147483648", number_text(-2147483647 - 1));
}

TEST(AddressMatch, SameAddress) {
  TScopedAddrContext ctx;
  TAddress a, b;
  a.parse("2:5020/10.1");
  b.parse("2:5020/10.2");
  EXPECT_FALSE(same_address(a, b));
  use_points = false;
  EXPECT_TRUE(same_address(a, b));
  // Domains count even while use_points is off.
  b.domain = intern_domain("x");
  EXPECT_FALSE(same_address(a, b));
  TAddress all, ten;
  all.parse("2:5020/All");
  ten.parse("2:5020/10");
  // Points are still not compared here, so the nodes alone, -1 and 10, make the difference: a
  // wildcard matches nothing but itself.
  EXPECT_FALSE(same_address(all, ten));
  EXPECT_TRUE(all.is_wildcard());
  EXPECT_FALSE(ten.is_wildcard());
}

struct TTokenCase {
  const char* text;
  const char* delimiters;
  int n;
  int want;  // -1 = none
};

// A run of delimiters separates once, so in "2::5020" the second token starts at 3; a leading or
// trailing delimiter makes no empty token. "a/b:c" takes the branch for several delimiters.
const TTokenCase TOKEN_CASES[] = {
    {"2:5020/100", ":", 2, 2}, {":5020", ":", 2, -1}, {"2::5020", ":", 2, 3}, {"", ":", 1, -1},
    {":::", ":", 1, -1},       {"a:b", ":", 0, -1},   {"a:b", ":", 1, 0},     {"a:b:", ":", 3, -1},
    {"/200", "/", 1, 1},       {"/200", "/", 2, -1},  {"a/b:c", "/:", 3, 4},  {"ab", ":", 1, 0},
};

TEST(NthToken, FindsTokenStarts) {
  for (const TTokenCase& c : TOKEN_CASES) {
    SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
    auto at = nth_token(c.text, c.delimiters, c.n);
    // The optional itself is tested, not the offset, because 0 is a valid start.
    EXPECT_EQ(c.want, at ? static_cast<int>(*at) : -1);
  }
}

}  // namespace
