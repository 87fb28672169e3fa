// SPDX-License-Identifier: MIT
// The texts rou writes: addresses and entries in rou's own text form, the route
// statements of each tosser, the JSON document and the lines of explain. Every writer
// appends to a text in memory or straight to the output.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "decimal.h"
#include "output.h"
#include "route_table.h"

// The texts of the numbers written straight into a buffer (TExportOutput::room): the
// writers of long lists use them.

// "00" to "99": the digits of n at 2 * n.
inline constexpr char DIGIT_PAIRS[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
    "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
    "888990919293949596979899";

// A text at at; returns its end.
inline char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// A number below 10000; returns the end.
inline char* put_small(char* at, uint32_t u) {
  if (u < 10) {
    *at = static_cast<char>('0' + u);
    return at + 1;
  }
  const char* low = DIGIT_PAIRS + 2 * (u % 100);
  if (u < 100) {
    std::memcpy(at, low, 2);
    return at + 2;
  }
  const uint32_t high = u / 100;
  if (high < 10) {
    *at = static_cast<char>('0' + high);
    std::memcpy(at + 1, low, 2);
    return at + 3;
  }
  std::memcpy(at, DIGIT_PAIRS + 2 * high, 2);
  std::memcpy(at + 2, low, 2);
  return at + 4;
}

// A number, All written as all (three characters at most); returns the end. The numbers
// of addresses and line numbers are mostly below 10^8: those are written here, four
// digits at a time, the others by the general formatter.
inline char* put_part(char* at, int32_t n, std::string_view all) {
  if (n == ALL_NUMBER) {
    std::memcpy(at, all.data(), all.size());
    return at + all.size();
  }
  const auto u = static_cast<uint32_t>(n);
  if (u < 10000) return put_small(at, u);
  if (u >= 100000000) return format_decimal(at, n);
  at = put_small(at, u / 10000);
  const uint32_t low = u % 10000;
  std::memcpy(at, DIGIT_PAIRS + 2 * (low / 100), 2);
  std::memcpy(at + 2, DIGIT_PAIRS + 2 * (low % 100), 2);
  return at + 4;
}

// A line number (which may pass 2^31); returns the end.
inline char* put_line_number(char* at, uint32_t n) {
  if (n <= INT32_MAX) return put_part(at, static_cast<int32_t>(n), "");
  char digits[DECIMAL_ROOM];
  char* p = digits + DECIMAL_ROOM;
  for (; n > 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
  const auto size = static_cast<size_t>(digits + DECIMAL_ROOM - p);
  std::memcpy(at, p, size);
  return at + size;
}

// "zone:net/" of the last address written, kept as text: the next address mostly shares
// it, in deciding order as in address order.
class TNetText {
 public:
  // The room that put() asks for, which may be more than it writes.
  static constexpr size_t ROOM = 2 * DECIMAL_ROOM + 2;
  explicit TNetText(std::string_view all) : all_(all) {}
  char* put(char* at, const TPattern& p) {
    if (size_ == 0 || p.zone != zone_ || p.net != net_) {
      char* end = put_part(text_, p.zone, all_);
      *end++ = ':';
      end = put_part(end, p.net, all_);
      *end++ = '/';
      size_ = static_cast<size_t>(end - text_);
      zone_ = p.zone;
      net_ = p.net;
    }
    std::memcpy(at, text_, ROOM);
    return at + size_;
  }

 private:
  std::string_view all_;
  int32_t zone_ = 0;
  int32_t net_ = 0;
  size_t size_ = 0;
  char text_[ROOM] = {};
};

// The room that put_pattern_numbers asks for.
constexpr size_t PATTERN_NUMBERS_ROOM = TNetText::ROOM + 2 * DECIMAL_ROOM + 1;

// The numbers of a pattern as append_pattern writes them (without the domain), the net
// part through net (made with "All"); returns the end.
inline char* put_pattern_numbers(char* at, const TPattern& p, TNetText& net) {
  at = put_part(net.put(at, p), p.node, "All");
  if (p.point != 0) {
    *at++ = '.';
    at = put_part(at, p.point, "All");
  }
  return at;
}

// The export formats.
enum class TFormat { HPT, CRASHMAIL, JSON };

// A number, All written as all_word.
template <class Out>
void append_part(Out& out, int32_t n, std::string_view all_word) {
  if (n == ALL_NUMBER) {
    out += all_word;
  } else {
    append_number(out, n);
  }
}

// zone:net/node, then .point unless the point is 0, then @domain when there is one; All
// parts written as All.
template <class Out>
void append_pattern(Out& out, const TPattern& p) {
  append_part(out, p.zone, "All");
  out += ':';
  append_part(out, p.net, "All");
  out += '/';
  append_part(out, p.node, "All");
  if (p.point != 0) {
    out += '.';
    append_part(out, p.point, "All");
  }
  if (p.domain != NO_DOMAIN) {
    out += '@';
    out += domain_text(p.domain);
  }
}

inline TPattern pattern_of(const TAddress& a) {
  return TPattern{a.zone, a.net, a.node, a.point, a.domain};
}

// What explain and the JSON document call the next hop of a rule: the link's address, or
// "direct".
template <class Out>
void append_hop(Out& out, const TRouteTable& table, uint32_t hop) {
  if (hop == DIRECT_HOP) {
    out += "direct";
  } else {
    append_pattern(out, pattern_of(table.links()[hop]));
  }
}

// The text of every link as append_hop writes it, by its place in links().
std::vector<std::string> hop_texts(const TRouteTable& table);

// The text of every next hop as append_hop writes it ("direct" too), each in a slot of
// SMALL_SLOT or SLOT bytes while every text fits there, so that it is copied whole
// without a length.
class THopTexts {
 public:
  static constexpr size_t SLOT = 32;
  static constexpr size_t SMALL_SLOT = 16;  // while every text fits: half the memory
  explicit THopTexts(const TRouteTable& table);
  // The room that put() asks for.
  static constexpr size_t ROOM = SLOT;
  // Writes the hop's text at at, which has ROOM bytes, and returns its end; null when
  // the texts are too long for slots (append text() then).
  char* put(char* at, uint32_t hop) const {
    if (!slots_) return nullptr;
    const size_t place = hop == DIRECT_HOP ? sizes_.size() - 1 : hop;
    if (slot_ == SMALL_SLOT) {
      std::memcpy(at, slots_.get() + place * SMALL_SLOT, SMALL_SLOT);
    } else {
      std::memcpy(at, slots_.get() + place * SLOT, SLOT);
    }
    return at + sizes_[place];
  }
  // Whether every text is in a slot: no link has a domain or a text longer than a slot.
  bool slotted() const { return slots_ != nullptr; }
  std::string_view text(uint32_t hop) const {
    if (slots_) {
      const size_t place = hop == DIRECT_HOP ? sizes_.size() - 1 : hop;
      return {slots_.get() + place * slot_, sizes_[place]};
    }
    return hop == DIRECT_HOP ? std::string_view("direct") : std::string_view(texts_[hop]);
  }

 private:
  std::vector<std::string> texts_;  // while they are not in slots
  std::vector<uint8_t> sizes_;      // of the texts, "direct" last
  std::unique_ptr<char[]> slots_;
  size_t slot_ = SMALL_SLOT;
};

// The next hop of an address that the rule decides: the link, or for "send direct" the
// address itself, a point through its boss unless the rule names that point.
TPattern next_hop_of(const TRouteTable& table, const TRule& rule, const TPattern& address);

struct TExportSettings {
  TFormat format = TFormat::HPT;
  std::string_view flavour = "normal";  // hpt
  const TAddress* aka = nullptr;
  const THopTexts* hops = nullptr;  // the texts of the table's hops, when made already
};

// Writes every deciding rule of the table, in deciding order, in the format's syntax.
void write_export(const TRouteTable& table, const TExportSettings& settings, TExportOutput& out);
