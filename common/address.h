// SPDX-License-Identifier: MIT
// The network address record, the program-wide address context and switches, and the
// parser and formatter of the address text form (zone:net/node.point, "All" wildcards).
//
// Every program that links this library has one `addr_context` and one set of switches.
// They are plain globals because the whole address text form is defined against them:
// a new TAddress is a copy of the context, and the parser fills in what a text leaves
// out from it. `reset_address_state` puts everything back to its program-start values;
// a tool calls it when a run begins so that it can be run again in the same process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decimal.h"

// The number that stands for "all" in any part of an address; written "All".
constexpr int32_t ALL_NUMBER = -1;

// A domain text, kept once in a process-wide table; an address holds its index there, so
// that addresses are plain numbers to copy and compare. Equal indexes are equal texts.
using TDomain = uint32_t;
// The empty domain: the only one the programs ever make, since no text sets a domain.
constexpr TDomain NO_DOMAIN = 0;

// The index of the text in the domain table, added when it is new (may throw
// std::bad_alloc then). The empty text is NO_DOMAIN.
TDomain intern_domain(std::string_view text);
// The text of a domain index.
std::string_view domain_text(TDomain domain);

// The current address from which the parser takes the parts that a text leaves out.
struct TAddrContext {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  TDomain domain = NO_DOMAIN;
};

extern TAddrContext addr_context;

// A word that begins with "A" or "a" reads as All while this is on.
extern bool allow_all;
// Points are printed and compared while this is on.
extern bool use_points;
// A non-empty domain is printed after "@" while this is on.
extern bool show_domain;

// Context 0:0/0.0 with an empty domain and all three switches on.
void reset_address_state();

struct TAddress {
  uint16_t status = 0;  // 0 = valid; the parser accepts every token and never changes it
  int32_t zone;
  int32_t net;
  int32_t node;
  int32_t point;   // 0 = no point
  TDomain domain;  // never read from a text: a copy of the context's

  // A copy of addr_context with status 0.
  TAddress();

  // Reads an address text over this record: the parts the text gives replace the
  // record's, the others come from addr_context (or stay as they are). Never fails.
  TAddress& parse(std::string_view text);

  // The same, always by the general rules (parse takes a shortcut for plain forms).
  TAddress& parse_by_rules(std::string_view text);

  // Reads the token that begins at p (not a blank or tab) and runs to the first blank or
  // tab before end, or to end, as parse() reads the token's text; returns where the
  // token ends.
  const char* parse_token(const char* p, const char* end);

  // zone:net/node, then ".point" while use_points is on, then "@domain" while
  // show_domain is on and the domain is not empty.
  std::string to_text() const;

  // Any of the four numbers is ALL_NUMBER.
  bool is_wildcard() const;
};

// addr_context becomes the given address (all five parts).
inline void set_addr_context(const TAddress& address) {
  addr_context.zone = address.zone;
  addr_context.net = address.net;
  addr_context.node = address.node;
  addr_context.point = address.point;
  addr_context.domain = address.domain;
}

// The matching rule of both programs: zone, net and node equal, points equal unless
// use_points is off, domains equal byte for byte. ALL_NUMBER is an ordinary number here.
bool same_address(const TAddress& a, const TAddress& b);

// "All" for ALL_NUMBER, else the signed decimal number.
std::string number_text(int32_t n);

// Appends number_text(n) to out (no temporary string).
void append_number_text(std::string& out, int32_t n);

// The most characters that number_text writes: those of a decimal number.
constexpr size_t NUMBER_TEXT_ROOM = DECIMAL_ROOM;
// Writes number_text(n) at at, which has room for NUMBER_TEXT_ROOM characters; returns
// the end of what it wrote.
char* format_number_text(char* at, int32_t n);
// The most characters that format_address_numbers writes.
constexpr size_t ADDRESS_NUMBERS_ROOM = 4 * NUMBER_TEXT_ROOM + 3;
// Writes the address as to_text writes it but without its domain (zone:net/node, then
// .point while use_points is on) at at, which has room for ADDRESS_NUMBERS_ROOM
// characters; returns the end of what it wrote.
char* format_address_numbers(char* at, const TAddress& address);

// Appends to_text() of the address to out.
void append_address_text(std::string& out, const TAddress& address);

// Where the n-th token (counted from 1) of the text begins; tokens are maximal runs of
// characters not in delimiters. None when there are fewer than n tokens or n < 1.
std::optional<size_t> nth_token(std::string_view text, std::string_view delimiters, int n);
