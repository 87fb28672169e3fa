// SPDX-License-Identifier: MIT
// Fuzz target: the address parser and formatter on any token, from any context, under
// any setting of the three switches.
//
// Input: a switches byte (bits 0 to 2: allow_all, use_points, show_domain; bits 3 to 7
// choose the delimiters and the count for nth_token), the context (zone, net, node,
// point: four bytes each, lowest first; a domain byte), a record in the same form, then
// the token. A short input reads as zero bytes.
//
// What must hold:
// - parse and parse_by_rules give the same record (parse's shortcut for plain forms
//   changes nothing), over a new record and over an existing one, and neither touches the
//   record's status or domain; to_text of the result is well formed.
// - Round trip: a record written by to_text with points shown, parsed into a new record
//   made from any context, gives the record's zone, net and node and the context's
//   domain (the parser never reads a domain: the "@" part is ignored and a record keeps
//   the domain it was made with, so a record parses back whole when its domain is the
//   context's). The point comes back as written, except after a node below zero that is
//   not All: the point's rule passes over digits only, not a sign, so such a record takes
//   the context's point. With points not shown, the point is the context's, or All after
//   an All node. This holds for every record with a net other than 0 (a net of 0 reads
//   as the context's net) and whose point is All when its node is All (an All node
//   makes the point All); while allow_all is off, for records with no All part (All would
//   be written "All" and read as 0).
// - nth_token finds where the n-th run of characters other than the delimiters begins,
//   and number_text writes a number as to_text does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "../fuzz_address.h"
#include "address.h"

namespace {

// Domains to try: every address the tools make has the empty one, but the record holds
// any text. A fixed set keeps the process-wide domain table from growing run by run.
constexpr std::string_view DOMAIN_TEXTS[] = {
    "", "fidonet", "x", "a:b/c.d@e", "All", "1.2", " \t", std::string_view("\0\xFE", 2),
};

TDomain domain_from(uint8_t selector) {
  return intern_domain(DOMAIN_TEXTS[selector % std::size(DOMAIN_TEXTS)]);
}

// A record from the input, its domain one of the fixed set.
TAddress record_with_domain_from(TFuzzInput& in) {
  TAddress address = record_from(in);
  address.domain = domain_from(in.byte());
  return address;
}

// Parses text over start both ways; the two must agree and keep status and domain.
TAddress parse_both_ways(const TAddress& start, std::string_view text) {
  TAddress quick = start;
  quick.parse(text);
  TAddress by_rules = start;
  by_rules.parse_by_rules(text);
  check(same_record(quick, by_rules));
  check(quick.status == start.status && quick.domain == start.domain);
  return quick;
}

// The text of a number as to_text writes it: "All", or an optional "-" and digits.
bool is_number_text(std::string_view text) {
  if (text == "All") return true;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.size() <= 10 &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// zone:net/node, then .point while use_points is on, then @domain when shown.
void check_text_form(const TAddress& address) {
  std::string text = address.to_text();
  std::string appended = "x";
  append_address_text(appended, address);
  check(appended == "x" + text);
  check(text.starts_with(number_text(address.zone) + ":" + number_text(address.net) + "/" +
                         number_text(address.node)));
  std::string_view domain = domain_text(address.domain);
  if (show_domain && !domain.empty()) {
    std::string suffix = "@" + std::string(domain);
    check(text.size() > suffix.size() &&
          text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
    text.resize(text.size() - suffix.size());
  }
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  check(colon != std::string::npos && slash != std::string::npos && colon < slash);
  check(is_number_text(std::string_view(text).substr(0, colon)));
  check(is_number_text(std::string_view(text).substr(colon + 1, slash - colon - 1)));
  std::string_view after = std::string_view(text).substr(slash + 1);
  size_t dot = after.find('.');
  check(use_points == (dot != std::string_view::npos));
  check(is_number_text(after.substr(0, dot)));
  if (use_points) check(is_number_text(after.substr(dot + 1)));
}

// Where the n-th token begins, found by walking the text once.
std::optional<size_t> plain_nth_token(std::string_view text, std::string_view delimiters, int n) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool starts = delimiters.find(text[i]) == std::string_view::npos &&
                  (i == 0 || delimiters.find(text[i - 1]) != std::string_view::npos);
    if (starts && ++count == n) return i;
  }
  return std::nullopt;
}

void check_nth_token(std::string_view text, uint8_t choice) {
  constexpr std::string_view DELIMITER_SETS[] = {":", "/", ":/", ". @"};
  std::string_view delimiters = DELIMITER_SETS[choice % 4];
  int n = choice / 4 - 1;  // -1 to 6
  check(nth_token(text, delimiters, n) == plain_nth_token(text, delimiters, n));
}

void check_round_trip(const TAddress& record) {
  if (record.net == 0) return;
  if (record.node == ALL_NUMBER && record.point != ALL_NUMBER) return;
  if (!allow_all && record.is_wildcard()) return;
  const std::string text = record.to_text();
  const TAddress back = parse_both_ways(TAddress(), text);
  check(back.zone == record.zone && back.net == record.net && back.node == record.node);
  check(back.domain == addr_context.domain);
  int32_t point = record.point;
  if (!use_points) {
    point = record.node == ALL_NUMBER ? ALL_NUMBER : addr_context.point;
  } else if (record.node < 0 && record.node != ALL_NUMBER) {
    point = addr_context.point;
  }
  check(back.point == point);
  if (use_points && record.domain == addr_context.domain && point == record.point) {
    check(same_address(back, record));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  reset_address_state();
  uint8_t switches = in.byte();
  allow_all = (switches & 1) != 0;
  use_points = (switches & 2) != 0;
  show_domain = (switches & 4) != 0;
  set_addr_context(record_with_domain_from(in));
  const TAddress record = record_with_domain_from(in);
  std::string_view token = in.rest();

  check_text_form(parse_both_ways(TAddress(), token));
  check_text_form(parse_both_ways(record, token));
  check_text_form(record);
  check_round_trip(record);
  check_nth_token(token, static_cast<uint8_t>(switches >> 3));
  return 0;
}
