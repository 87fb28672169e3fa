// SPDX-License-Identifier: MIT
// Reading the address tokens of a route line where they stand.
//
// A route file is mostly tokens of the plain forms [zone:][net/]node[.point], and
// reading them is most of the work of reading a file. So a token is scanned once: the
// plain form is read as its characters go by, and the token ends where the form does
// when a blank, a tab or the end of the line follows. Every other token is read by
// TAddress::parse_token.
#pragma once

#include <cstddef>
#include <cstdint>

#include "address.h"

// Reads the token that begins at p (not a blank or tab) and runs to the first blank or
// tab before end, or to end, into address, a new record (a copy of addr_context), as
// TAddress::parse reads the token's text; returns where the token ends. The byte at end
// must be a line feed, as TTextLineReader leaves after every line: it stops every scan
// of the plain form, so that no character needs a test for the end of the line.
inline const char* parse_route_token(TAddress& address, const char* p, const char* end) {
  const char* const start = p;
  // The numbers wrap modulo 2^32, computed unsigned like every address number.
  auto digits = [&p](uint32_t& value) {
    uint32_t digit;
    if ((digit = static_cast<unsigned char>(*p) - uint32_t{'0'}) > 9) return false;
    value = digit;
    while ((digit = static_cast<unsigned char>(*++p) - uint32_t{'0'}) <= 9) {
      value = value * 10u + digit;
    }
    return true;
  };
  // The parts a plain form leaves out are the record's own: a new record holds the
  // context's zone, net and point.
  uint32_t number;
  uint32_t zone = static_cast<uint32_t>(address.zone);
  uint32_t net = static_cast<uint32_t>(address.net);
  uint32_t point = static_cast<uint32_t>(address.point);
  if (digits(number)) {
    bool plain = true;
    if (*p == ':') {
      ++p;
      zone = number;
      plain = digits(number);
    }
    if (plain && *p == '/') {
      ++p;
      if (number != 0) net = number;  // a net of 0 is the context's
      plain = digits(number);
    }
    const uint32_t node = number;
    if (plain && *p == '.') {
      ++p;
      point = 0;  // "200." has point 0
      digits(point);
    }
    // The form must be the whole token.
    if (plain && (p == end || *p == ' ' || *p == '\t')) {
      address.zone = static_cast<int32_t>(zone);
      address.net = static_cast<int32_t>(net);
      address.node = static_cast<int32_t>(node);
      address.point = static_cast<int32_t>(point);
      return p;
    }
  }
  // Through a copy, so that the caller's record need not live in memory for the call.
  TAddress by_rules = address;
  const char* token_end = by_rules.parse_token(start, end);
  address = by_rules;
  return token_end;
}
