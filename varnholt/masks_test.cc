// SPDX-License-Identifier: MIT
// Tests of the subset masks: parsing, the verdict of a mask list and wildcard matching.
#include "masks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fatal_error.h"

namespace {

// Runs wildcard_match, select_net and add_mask over tables of cases, one table per test, with
// SCOPED_TRACE naming the row so that a failure can be traced to it. The select_net rows pass
// through masks_of, which builds their list with add_mask, so a parsing error can show up there as
// a wrong verdict. Accepted arguments are judged by the announcement and the list size, rejected
// ones by the exception, the message and the empty list.
struct TMatchCase {
  const char* pattern;
  const char* text;
  bool want;
};
// Numbers are compared as text, so "050" does not match "50". A star may have to take more than
// its first chance: in "1*2*3" against "1223" the second star takes the extra 2, while "1232"
// fails because a 2 follows the 3.
constexpr TMatchCase MATCH_CASES[] = {
    {"5020", "5020", true}, {"5020", "502", false},  {"502", "5020", false},
    {"50??", "5020", true}, {"50??", "502", false},  {"50??", "50201", false},
    {"*", "", true},        {"*", "12345", true},    {"51*", "51", true},
    {"51*", "5199", true},  {"51*", "5", false},     {"*1", "51", true},
    {"*1", "5", false},     {"**1", "111", true},    {"*2*", "123", true},
    {"*2*", "13", false},   {"?", "", false},        {"", "", true},
    {"", "1", false},       {"1*2*3", "1223", true}, {"1*2*3", "1232", false},
    {"*?", "", false},      {"*?", "7", true},       {"050", "50", false},
    {"0*", "050", true},    {"?*?", "12", true},     {"?*?", "1", false},
};

TEST(WildcardMatch, MatchesWholeTextByCharacters) {
  for (const TMatchCase& c : MATCH_CASES) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.text);
    EXPECT_EQ(c.want, wildcard_match(c.pattern, c.text));
  }
}

// Keeps the order of the arguments, on which the verdict depends. A TRunEnd from a bad mask is not
// caught here and fails the calling test.
mask_list masks_of(const std::vector<std::string>& arguments) {
  mask_list masks;
  std::ostringstream err;
  for (const std::string& a : arguments) add_mask(masks, a, true, err);
  return masks;
}

struct TSelectCase {
  std::vector<std::string> masks;
  const char* zone;
  const char* net;
  bool want;
};
const TSelectCase SELECT_CASES[] = {
    // The usage example: +2:51* 2:50?? -2:50?0.
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "51", true},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "510", true},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "5199", true},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "52", false},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "5001", true},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "5099", true},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "50", false},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "500", false},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "5000", false},
    {{"+2:51*", "2:50??", "-2:50?0"}, "2", "5090", false},
    {{"+2:51*", "2:50??", "-2:50?0"}, "3", "5001", false},
    // Last match wins.
    {{"+2:51*", "-2:5123"}, "2", "5123", false},
    {{"+2:51*", "-2:5123"}, "2", "5124", true},
    {{"-2:5123", "+2:51*"}, "2", "5123", true},
    {{"all:all"}, "1", "1", true},
    {{"all:all", "-ALL:ALL"}, "2", "5020", false},
    {{"-ALL:ALL", "all:all"}, "2", "5020", true},
    {{"-ALL:ALL"}, "2", "5020", false},
    {{"2:050"}, "2", "50", false},
    {{"2:050"}, "2", "050", true},
    {{}, "2", "5020", false},
};

TEST(SelectNet, LastMatchingMaskDecides) {
  for (const TSelectCase& c : SELECT_CASES) {
    std::string name;
    for (const std::string& m : c.masks) name += m + " ";
    SCOPED_TRACE(name + "for " + c.zone + ":" + c.net);
    EXPECT_EQ(c.want, select_net(masks_of(c.masks), c.zone, c.net));
  }
}

struct TAnnounceCase {
  const char* argument;
  const char* want;
};
// A missing sign is announced as plus and "all" in any case as a star, but leading zeros stay.
constexpr TAnnounceCase ANNOUNCE_CASES[] = {
    {"2:5020", "Added mask +2:5020\n"},  {"+2:51*", "Added mask +2:51*\n"},
    {"-2:50?0", "Added mask -2:50?0\n"}, {"all:all", "Added mask +*:*\n"},
    {"-ALL:ALL", "Added mask -*:*\n"},   {"aLl:12345", "Added mask +*:12345\n"},
    {"*:*?*", "Added mask +*:*?*\n"},    {"+00002:0", "Added mask +00002:0\n"},
};

TEST(AddMask, AnnouncesMaskAsStored) {
  for (const TAnnounceCase& c : ANNOUNCE_CASES) {
    SCOPED_TRACE(c.argument);
    mask_list masks;
    std::ostringstream err;
    add_mask(masks, c.argument, false, err);
    EXPECT_EQ(c.want, err.str());
    // Stops the whole test, later rows included, when the mask was not stored exactly once.
    ASSERT_EQ(1u, masks.size());
    std::ostringstream quiet_err;
    // Adds the same mask to the same list again; only the silence is checked.
    add_mask(masks, c.argument, true, quiet_err);
    EXPECT_EQ("", quiet_err.str());
  }
}

// Six digits are refused where the announced cases accept five, and "all" counts only as the whole
// part.
constexpr const char* INVALID_MASKS[] = {
    "",         "+",        "-",     "2",    "2:",     ":5020",  "2:5020:1",
    "123456:1", "1:123456", "2:50a", "a:1",  "ALL5:1", "1:ALL5", "2 :5020",
    "2:5020 ",  "--2:5020", "+-2:1", "AL:1", "2;5020", "-q",
};

TEST(AddMask, RejectsBrokenSyntax) {
  for (const char* argument : INVALID_MASKS) {
    SCOPED_TRACE(argument);
    mask_list masks;
    std::ostringstream err;
    try {
      add_mask(masks, argument, false, err);
      ADD_FAILURE() << "accepted";
    } catch (const TRunEnd& end) {
      EXPECT_EQ(VARNHOLT_FATAL, end.code);
    }
    EXPECT_EQ("Invalid mask format\n", err.str());
    // A rejected argument must leave nothing behind in the list.
    EXPECT_TRUE(masks.empty());
  }
}

}  // namespace
