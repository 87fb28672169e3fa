// SPDX-License-Identifier: MIT
// The network address record, the program-wide address context and switches, and the
// parser and formatter of the address text form (zone:net/node.point, "All" wildcards).
//
// Every program that links this library has one set of switches and an `addr_context`
// for each thread. They are globals because the whole address text form is defined
// against them: a new TAddress is a copy of the context, and the parser fills in what a
// text leaves out from it. The context is the thread's own, so that parts of one file can
// be read on several threads at once; a thread begins with context 0:0/0.0. The switches
// are set before any thread starts and only read then. `reset_address_state` puts
// everything back to its program-start values; a tool calls it when a run begins so that
// it can be run again in the same process.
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

// Windows builds keep one context for the process: there every use of a thread's own
// variable is a call. Files are read on one thread there.
#if defined(_WIN32)
constexpr bool ADDR_CONTEXT_PER_THREAD = false;
extern TAddrContext addr_context;
#else
constexpr bool ADDR_CONTEXT_PER_THREAD = true;
// Made before the program starts (constinit): every use reads it where it stands, with no
// call that would make it first.
extern constinit thread_local TAddrContext addr_context;
#endif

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

  // The same, always by the general rules (parse takes the shortcut for plain forms,
  // parse_plain_form).
  TAddress& parse_by_rules(std::string_view text);

  // zone:net/node, then ".point" while use_points is on, then "@domain" while
  // show_domain is on and the domain is not empty.
  std::string to_text() const;

  // Any of the four numbers is ALL_NUMBER.
  bool is_wildcard() const;
};

// The net that a text's net number gives: a net of 0 is the context's.
inline int32_t net_or_context(int32_t net) { return net == 0 ? addr_context.net : net; }

// Where the token of a plain form ends.
enum class TTokenEnd {
  TEXT_END,  // the form is the whole text
  // The token ends at the first blank or tab, or at end, and the byte at end is a line
  // feed (as TTextLineReader leaves after every line): it stops every scan of a number,
  // so that no character needs a test for the end of the line.
  BLANK,
};

// The shortcut beside the general rules, for the plain forms that almost every token
// has: [zone:][net/]node[.point] in digits. Reads the token at p, up to end, over the
// record as parse_by_rules would read it, and returns where it ends; returns null, the
// record untouched, when the token is no plain form (a part breaks off, or a character
// continues no part). The parts a plain form leaves out: the zone is the context's, the
// net and the point stay the record's. The numbers wrap modulo 2^32, computed unsigned
// like every address number.
template <TTokenEnd ENDS>
inline const char* parse_plain_form(TAddress& address, const char* p, const char* end) {
  auto at_end = [end](const char* at) { return ENDS == TTokenEnd::TEXT_END && at == end; };
  auto digits = [&](uint32_t& value) {
    uint32_t digit;
    if (at_end(p) || (digit = static_cast<unsigned char>(*p) - uint32_t{'0'}) > 9) return false;
    value = digit;
    while (!at_end(++p) && (digit = static_cast<unsigned char>(*p) - uint32_t{'0'}) <= 9) {
      value = value * 10u + digit;
    }
    return true;
  };
  uint32_t number;
  if (!digits(number)) return nullptr;
  int32_t zone = addr_context.zone;
  int32_t net = address.net;
  int32_t point = address.point;
  if (!at_end(p) && *p == ':') {
    ++p;
    zone = static_cast<int32_t>(number);
    if (!digits(number)) return nullptr;
  }
  if (!at_end(p) && *p == '/') {
    ++p;
    net = net_or_context(static_cast<int32_t>(number));
    if (!digits(number)) return nullptr;
  }
  const uint32_t node = number;
  if (!at_end(p) && *p == '.') {
    ++p;
    uint32_t digits_read = 0;  // "200." has point 0
    digits(digits_read);
    point = static_cast<int32_t>(digits_read);
  }
  if (ENDS == TTokenEnd::TEXT_END ? p != end : (p != end && *p != ' ' && *p != '\t')) {
    return nullptr;
  }
  address.zone = zone;
  address.net = net;
  address.node = static_cast<int32_t>(node);
  address.point = point;
  return p;
}

// addr_context becomes the given address (all five parts).
inline void set_addr_context(const TAddress& address) {
  addr_context.zone = address.zone;
  addr_context.net = address.net;
  addr_context.node = address.node;
  addr_context.point = address.point;
  addr_context.domain = address.domain;
}

// The matching rule of both programs, as the plain scans of the tests and fuzz targets
// write it: zone, net and node equal, points equal unless use_points is off, domains
// equal byte for byte (equal indexes). ALL_NUMBER is an ordinary number here. The
// programs match through their indexes, which give the same answers: drevik with
// use_points off (its keys hold no point), tansel's node store with it on.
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

// How the numbers of an address are written for a reader other than these programs (a
// tosser's mask, a report): the word for All (three characters at most) and when the
// point is written.
enum class TPointText { ALWAYS, UNLESS_ZERO, NEVER };
struct TAddressForm {
  std::string_view all = "All";
  TPointText point = TPointText::ALWAYS;
};
// zone:net/node[.point] in that form at at (room for ADDRESS_NUMBERS_ROOM characters);
// returns the end of what it wrote. The one writer of every address's numbers, in two
// halves that a writer of many addresses of one net may write apart: "zone:net/" (room
// for NET_NUMBERS_ROOM characters) and "node[.point]".
char* format_address_numbers(char* at, int32_t zone, int32_t net, int32_t node, int32_t point,
                             const TAddressForm& form);
constexpr size_t NET_NUMBERS_ROOM = 2 * NUMBER_TEXT_ROOM + 2;
char* format_net_numbers(char* at, int32_t zone, int32_t net, const TAddressForm& form);
char* format_node_numbers(char* at, int32_t node, int32_t point, const TAddressForm& form);

// Appends to_text() of the address to out.
void append_address_text(std::string& out, const TAddress& address);

// Where the n-th token (counted from 1) of the text begins; tokens are maximal runs of
// characters not in delimiters. None when there are fewer than n tokens or n < 1.
std::optional<size_t> nth_token(std::string_view text, std::string_view delimiters, int n);
