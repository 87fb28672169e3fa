// SPDX-License-Identifier: MIT
// The decimal text of a number, written straight into a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The most characters that format_decimal writes: "-2147483648" (and one to spare).
constexpr size_t DECIMAL_ROOM = 12;

// Writes the signed decimal text of n at at, which has room for DECIMAL_ROOM characters;
// returns the end of what it wrote. The digits are counted first and then stored
// straight into place from the last one back: a text built in a scratch buffer and
// copied whole would be read back before its bytes have settled.
char* format_decimal(char* at, int32_t n);
// The same for a number without a sign (a count, such as a line number past 2^31).
char* format_decimal(char* at, uint32_t n);
