// SPDX-License-Identifier: MIT
// The address text form: parsing from the context, formatting, matching.
#include "address.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "decimal.h"

#if defined(_WIN32)
TAddrContext addr_context;
#else
constinit thread_local TAddrContext addr_context;
#endif
bool allow_all = true;
bool use_points = true;
bool show_domain = true;

void reset_address_state() {
  addr_context = TAddrContext{};
  allow_all = true;
  use_points = true;
  show_domain = true;
}

namespace {

// The domain table: index 0 is the empty text. A deque keeps each text in place as the
// table grows, so the views the index map holds stay valid.
struct TDomainTable {
  std::deque<std::string> texts{std::string()};
  std::unordered_map<std::string_view, TDomain> index{{std::string_view(), NO_DOMAIN}};
};

TDomainTable& domain_table() {
  static TDomainTable table;
  return table;
}

}  // namespace

TDomain intern_domain(std::string_view text) {
  if (text.empty()) return NO_DOMAIN;
  TDomainTable& table = domain_table();
  if (auto it = table.index.find(text); it != table.index.end()) return it->second;
  const std::string& kept = table.texts.emplace_back(text);
  TDomain domain = static_cast<TDomain>(table.texts.size() - 1);
  try {
    table.index.emplace(kept, domain);
  } catch (...) {
    table.texts.pop_back();
    throw;
  }
  return domain;
}

std::string_view domain_text(TDomain domain) { return domain_table().texts[domain]; }

TAddress::TAddress()
    : zone(addr_context.zone),
      net(addr_context.net),
      node(addr_context.node),
      point(addr_context.point),
      domain(addr_context.domain) {}

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of a text: white space passed over, an optional sign,
// digits up to the first other character; no digits read as 0. The value wraps modulo
// 2^32, computed unsigned so that no signed overflow can happen.
int32_t number_at_start(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && is_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint32_t value = 0;
  for (; p < end && is_digit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// The wildcard test: only the first character counts, so "abc" is All too.
bool is_wildcard_word(std::string_view text) {
  return allow_all && !text.empty() && (text[0] == 'A' || text[0] == 'a');
}

}  // namespace

namespace {

template <class IsDelimiter>
std::optional<size_t> find_nth_token(std::string_view text, IsDelimiter is_delimiter, int n) {
  if (n < 1) return std::nullopt;
  const size_t size = text.size();
  size_t i = 0;
  int count = 0;
  while (true) {
    while (i < size && is_delimiter(text[i])) ++i;
    if (i >= size) return std::nullopt;
    if (++count == n) return i;
    while (i < size && !is_delimiter(text[i])) ++i;
  }
}

}  // namespace

std::optional<size_t> nth_token(std::string_view text, std::string_view delimiters, int n) {
  if (delimiters.size() == 1) {
    const char delimiter = delimiters[0];
    return find_nth_token(
        text, [delimiter](char c) { return c == delimiter; }, n);
  }
  return find_nth_token(
      text, [delimiters](char c) { return delimiters.find(c) != std::string_view::npos; }, n);
}

TAddress& TAddress::parse(std::string_view text) {
  // (An empty text may have no data: end is null then, and the shortcut reads nothing.)
  const char* end = text.data() + text.size();
  if (parse_plain_form<TTokenEnd::TEXT_END>(*this, text.data(), end) == nullptr) {
    parse_by_rules(text);
  }
  return *this;
}

TAddress& TAddress::parse_by_rules(std::string_view text) {
  // rest is always a suffix of the text; none when a part has no text left for it.
  std::optional<std::string_view> rest;
  bool has_colon = false;
  bool has_slash = false;
  for (char c : text) {
    has_colon |= c == ':';
    has_slash |= c == '/';
  }

  if (has_colon) {
    zone = is_wildcard_word(text) ? ALL_NUMBER : number_at_start(text);
    if (auto at = nth_token(text, ":", 2)) rest = text.substr(*at);
  } else {
    zone = addr_context.zone;
    rest = text;
  }

  bool node_done = false;
  if (!rest || rest->empty()) {
    net = addr_context.net;
  } else if (has_slash) {
    net = is_wildcard_word(*rest) ? ALL_NUMBER : net_or_context(number_at_start(*rest));
    auto at = nth_token(*rest, "/", 2);
    rest = at ? std::optional(rest->substr(*at)) : std::nullopt;
  } else if (is_wildcard_word(*rest)) {
    // A wildcard word without "/" stands for the net and the node; without ":" for the
    // zone as well. The word's first three characters are passed over.
    net = ALL_NUMBER;
    node = ALL_NUMBER;
    if (!has_colon) zone = ALL_NUMBER;
    rest = rest->substr(rest->size() < 3 ? rest->size() : 3);
    node_done = true;
  }

  if (!node_done) {
    if (rest && !rest->empty() && text.front() != '.') {
      if (is_wildcard_word(*rest)) {
        node = ALL_NUMBER;
        point = ALL_NUMBER;  // a wildcard node makes the point a wildcard too
      } else {
        node = number_at_start(*rest);
      }
    } else {
      node = addr_context.node;
    }
  }

  if (!rest) return *this;
  size_t i = 0;
  while (i < rest->size() && is_digit((*rest)[i])) ++i;
  if (i >= rest->size() || (*rest)[i] != '.') return *this;
  std::string_view after_dot = rest->substr(i + 1);
  if (after_dot.empty()) {
    point = 0;
  } else {
    point = is_wildcard_word(after_dot) ? ALL_NUMBER : number_at_start(after_dot);
  }
  return *this;
}

char* format_number_text(char* at, int32_t n) {
  if (n == ALL_NUMBER) return std::copy_n("All", 3, at);
  return format_decimal(at, n);
}

namespace {

char* format_part(char* at, int32_t n, const TAddressForm& form) {
  return n == ALL_NUMBER ? std::copy(form.all.begin(), form.all.end(), at) : format_decimal(at, n);
}

}  // namespace

char* format_net_numbers(char* at, int32_t zone, int32_t net, const TAddressForm& form) {
  at = format_part(at, zone, form);
  *at++ = ':';
  at = format_part(at, net, form);
  *at++ = '/';
  return at;
}

char* format_node_numbers(char* at, int32_t node, int32_t point, const TAddressForm& form) {
  at = format_part(at, node, form);
  if (form.point == TPointText::ALWAYS || (form.point == TPointText::UNLESS_ZERO && point != 0)) {
    *at++ = '.';
    at = format_part(at, point, form);
  }
  return at;
}

char* format_address_numbers(char* at, int32_t zone, int32_t net, int32_t node, int32_t point,
                             const TAddressForm& form) {
  return format_node_numbers(format_net_numbers(at, zone, net, form), node, point, form);
}

char* format_address_numbers(char* at, const TAddress& address) {
  const TAddressForm form{"All", use_points ? TPointText::ALWAYS : TPointText::NEVER};
  return format_address_numbers(at, address.zone, address.net, address.node, address.point, form);
}

void append_number_text(std::string& out, int32_t n) {
  char text[NUMBER_TEXT_ROOM];
  out.append(text, format_number_text(text, n));
}

std::string number_text(int32_t n) {
  std::string text;
  append_number_text(text, n);
  return text;
}

void append_address_text(std::string& out, const TAddress& address) {
  char text[ADDRESS_NUMBERS_ROOM];
  out.append(text, format_address_numbers(text, address));
  if (show_domain && address.domain != NO_DOMAIN) {
    out += '@';
    out += domain_text(address.domain);
  }
}

std::string TAddress::to_text() const {
  std::string text;
  append_address_text(text, *this);
  return text;
}

bool TAddress::is_wildcard() const {
  return zone == ALL_NUMBER || net == ALL_NUMBER || node == ALL_NUMBER || point == ALL_NUMBER;
}

bool same_address(const TAddress& a, const TAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node &&
         (!use_points || a.point == b.point) && a.domain == b.domain;
}
