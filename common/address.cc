// The address text form: parsing from the context, formatting, matching.
#include "address.h"

#include <functional>

TAddrContext addr_context;
bool allow_all = true;
bool use_points = true;
bool show_domain = true;

void reset_address_state() {
  addr_context = TAddrContext{};
  allow_all = true;
  use_points = true;
  show_domain = true;
}

TAddress::TAddress()
    : zone(addr_context.zone),
      net(addr_context.net),
      node(addr_context.node),
      point(addr_context.point),
      domain(addr_context.domain) {}

void set_addr_context(const TAddress& address) {
  addr_context.zone = address.zone;
  addr_context.net = address.net;
  addr_context.node = address.node;
  addr_context.point = address.point;
  addr_context.domain = address.domain;
}

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of a text: white space passed over, an optional sign,
// digits up to the first other character; no digits read as 0. The value wraps modulo
// 2^32, computed unsigned so that no signed overflow can happen.
int32_t number_at_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// The wildcard test: only the first character counts, so "abc" is All too.
bool is_all_word(std::string_view text) {
  return allow_all && !text.empty() && (text[0] == 'A' || text[0] == 'a');
}

bool contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

}  // namespace

std::optional<size_t> nth_token(std::string_view text, std::string_view delimiters, int n) {
  if (n < 1) return std::nullopt;
  size_t i = 0;
  int count = 0;
  while (true) {
    while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
    if (i >= text.size()) return std::nullopt;
    if (++count == n) return i;
    while (i < text.size() && delimiters.find(text[i]) == std::string_view::npos) ++i;
  }
}

TAddress& TAddress::parse(std::string_view text) {
  // rest is always a suffix of the text; none when a part has no text left for it.
  std::optional<std::string_view> rest;

  if (contains(text, ':')) {
    zone = is_all_word(text) ? ALL_NUMBER : number_at_start(text);
    if (auto at = nth_token(text, ":", 2)) rest = text.substr(*at);
  } else {
    zone = addr_context.zone;
    rest = text;
  }

  bool node_done = false;
  if (!rest || rest->empty()) {
    net = addr_context.net;
  } else if (contains(text, '/')) {
    net = is_all_word(*rest) ? ALL_NUMBER : number_at_start(*rest);
    if (net == 0) net = addr_context.net;
    auto at = nth_token(*rest, "/", 2);
    rest = at ? std::optional(rest->substr(*at)) : std::nullopt;
  } else if (is_all_word(*rest)) {
    // A wildcard word without "/" stands for the net and the node; without ":" for the
    // zone as well. The word's first three characters are passed over.
    net = ALL_NUMBER;
    node = ALL_NUMBER;
    if (!contains(text, ':')) zone = ALL_NUMBER;
    rest = rest->substr(rest->size() < 3 ? rest->size() : 3);
    node_done = true;
  }

  if (!node_done) {
    if (rest && !rest->empty() && text.front() != '.') {
      if (is_all_word(*rest)) {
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
    point = is_all_word(after_dot) ? ALL_NUMBER : number_at_start(after_dot);
  }
  return *this;
}

void append_number_text(std::string& out, int32_t n) {
  if (n == ALL_NUMBER) {
    out += "All";
    return;
  }
  char digits[12];
  int len = 0;
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  do {
    digits[len++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  if (n < 0) out += '-';
  while (len > 0) out += digits[--len];
}

std::string number_text(int32_t n) {
  std::string text;
  append_number_text(text, n);
  return text;
}

void append_address_text(std::string& out, const TAddress& address) {
  append_number_text(out, address.zone);
  out += ':';
  append_number_text(out, address.net);
  out += '/';
  append_number_text(out, address.node);
  if (use_points) {
    out += '.';
    append_number_text(out, address.point);
  }
  if (show_domain && !address.domain.empty()) {
    out += '@';
    out += address.domain;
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

size_t address_hash(const TAddress& address) {
  uint64_t h = static_cast<uint32_t>(address.zone);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(address.net);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(address.node);
  if (use_points) h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(address.point);
  if (!address.domain.empty()) h ^= std::hash<std::string>{}(address.domain);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<size_t>(h);
}
