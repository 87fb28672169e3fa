// SPDX-License-Identifier: MIT
// Reading the address tokens of a route line where they stand.
//
// A route file is mostly tokens of the plain forms [zone:][net/]node[.point], and
// reading them is most of the work of reading a file. So a token is read by the shortcut
// for plain forms as its characters go by, and the token ends where the form does when a
// blank, a tab or the end of the line follows. Every other token is read by the general
// rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "address.h"

// Reads the token that begins at p (not a blank or tab) and runs to the first blank or
// tab before end, or to end, into address, a new record (a copy of addr_context), as
// TAddress::parse reads the token's text; returns where the token ends. The byte at end
// must be a line feed, as TTextLineReader leaves after every line.
inline const char* parse_route_token(TAddress& address, const char* p, const char* end) {
  if (const char* token_end = parse_plain_form<TTokenEnd::BLANK>(address, p, end)) {
    return token_end;
  }
  const char* token_end = p;
  while (token_end < end && *token_end != ' ' && *token_end != '\t') ++token_end;
  // Through a copy, so that the caller's record need not live in memory for the call.
  TAddress by_rules = address;
  by_rules.parse_by_rules(std::string_view(p, static_cast<size_t>(token_end - p)));
  address = by_rules;
  return token_end;
}
