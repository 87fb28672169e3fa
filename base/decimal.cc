// SPDX-License-Identifier: MIT
// Decimal number text.
#include "decimal.h"

#include <algorithm>

namespace {

// "00" to "99"; pair(n) is the two digits of n.
constexpr char DIGIT_PAIRS[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
    "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
    "888990919293949596979899";
const char* pair(uint32_t n) { return DIGIT_PAIRS + size_t{2} * n; }

// Each division by 10000 takes off four digits, and the comparisons count what is left beyond the
// first digit: 1234567 becomes 123 with length 5, and two of them hold, giving 7. Zero has length
// 1.
int decimal_length(uint32_t m) {
  int length = 1;
  while (m >= 10000) {
    m /= 10000;
    length += 4;
  }
  return length + (m >= 10) + (m >= 100) + (m >= 1000);
}

}  // namespace

char* format_decimal(char* at, int32_t n) {
  if (n >= 0) return format_decimal(at, static_cast<uint32_t>(n));
  *at++ = '-';
  // Negated as unsigned, since -2147483648 has no positive int32_t: its cast is 2147483648, and 0u
  // minus that is 2147483648 again.
  return format_decimal(at, 0u - static_cast<uint32_t>(n));
}

char* format_decimal(char* at, uint32_t n) {
  uint32_t m = n;
  // Most numbers of an address are small.
  if (m < 100) {
    if (m < 10) {
      *at = static_cast<char>('0' + m);
      return at + 1;
    }
    return std::copy_n(pair(m), 2, at);
  }
  char* end = at + decimal_length(m);
  char* p = end;
  while (m >= 100) {
    p -= 2;
    std::copy_n(pair(m % 100), 2, p);
    m /= 100;
  }
  // One or two leading digits remain: 12345 has stored 45 and 23, and its 1 goes just before them.
  if (m >= 10) {
    std::copy_n(pair(m), 2, p - 2);
  } else {
    p[-1] = static_cast<char>('0' + m);
  }
  return end;
}
