// SPDX-License-Identifier: MIT
// Decimal number text against std::to_string.
#include "decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string decimal(int32_t n) {
  char text[DECIMAL_ROOM];
  return {text, format_decimal(text, n)};
}

TEST(Decimal, AgreesWithToStringAtEveryDigitCountEdge) {
  // Around every change in the count of digits, where the digits are written in pairs.
  for (int64_t ten = 1; ten <= 1000000000; ten *= 10) {
    for (int64_t n : {ten - 1, ten, ten + 1}) {
      for (int64_t value : {n, -n})
        EXPECT_EQ(std::to_string(value), decimal(static_cast<int32_t>(value)));
    }
  }
  EXPECT_EQ("2147483647", decimal(2147483647));
  EXPECT_EQ("-2147483648", decimal(-2147483647 - 1));
  // Counts go on past the signed numbers.
  char text[DECIMAL_ROOM];
  for (uint32_t n : {2147483648u, 4000000000u, 4294967295u}) {
    EXPECT_EQ(std::to_string(n), std::string(text, format_decimal(text, n)));
  }
}

}  // namespace
