// SPDX-License-Identifier: MIT
// Fuzz target: varnholt's subset masks: add_mask and parse_mask_part on any argument,
// select_net and wildcard_match on any pattern and any digits.
//
// Input: a settings byte (bit 0 quiet; bits 1 to 3 the number of mask arguments), a
// byte that says where parse_mask_part starts and which character it requires, then
// pieces separated by NUL bytes: the mask arguments, then pairs of zone and net texts
// to select, then patterns and texts to match. A short input reads as zero bytes.
//
// What must hold, checked against plain statements of the rules:
// - An argument is a mask when it is [-|+]<part>:<part>, each part "ALL" in any letter
//   case or 1 to 5 of the digits, "*" and "?"; a mask is appended and announced as
//   "Added mask <sign><zone>:<net>" (unless quiet), "ALL" shown as "*". Any other
//   argument is a fatal "Invalid mask format" (exit code 8) that appends nothing.
// - parse_mask_part takes one such part and its required character (or the end).
// - select_net: the last mask whose two patterns match decides; no match, not selected.
// - wildcard_match is a whole-text glob ("?" one character, "*" any run).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../fuzz_input.h"
#include "fatal_error.h"
#include "masks.h"

namespace {

std::vector<std::string_view> split_at_nul(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    size_t nul = text.find('\0');
    pieces.push_back(text.substr(0, nul));
    if (nul == std::string_view::npos) return pieces;
    text.remove_prefix(nul + 1);
  }
}

// The glob by its definition: a table of which pattern prefixes match which text prefixes.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::vector<std::vector<bool>> match(pattern.size() + 1,
                                       std::vector<bool>(text.size() + 1, false));
  match[0][0] = true;
  for (size_t p = 1; p <= pattern.size(); ++p) {
    char c = pattern[p - 1];
    for (size_t t = 0; t <= text.size(); ++t) {
      if (c == '*') {
        match[p][t] = match[p - 1][t] || (t > 0 && match[p][t - 1]);
      } else {
        match[p][t] = t > 0 && match[p - 1][t - 1] && (c == '?' || c == text[t - 1]);
      }
    }
  }
  return match[pattern.size()][text.size()];
}

bool is_all_word(std::string_view text) {
  return text.size() == 3 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 'l' &&
         (text[2] | 0x20) == 'l';
}

// The pattern of a mask part written alone, or "" when it is no part.
std::string part_pattern(std::string_view part) {
  if (is_all_word(part)) return "*";
  if (part.empty() || part.size() > 5) return "";
  for (char c : part) {
    if (!((c >= '0' && c <= '9') || c == '*' || c == '?')) return "";
  }
  return std::string(part);
}

struct TExpectedMask {
  bool valid = false;
  subset_mask mask;
};

TExpectedMask expected_mask(std::string_view argument) {
  TExpectedMask want;
  want.mask.include = argument.empty() || argument[0] != '-';
  if (!argument.empty() && (argument[0] == '-' || argument[0] == '+')) argument.remove_prefix(1);
  size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return want;
  want.mask.zone_pattern = part_pattern(argument.substr(0, colon));
  want.mask.net_pattern = part_pattern(argument.substr(colon + 1));
  want.valid = !want.mask.zone_pattern.empty() && !want.mask.net_pattern.empty();
  return want;
}

void check_add_mask(mask_list& masks, std::string_view argument, bool quiet) {
  const TExpectedMask want = expected_mask(argument);
  const size_t before = masks.size();
  std::ostringstream err;
  bool added = true;
  try {
    add_mask(masks, argument, quiet, err);
  } catch (const TRunEnd& end) {
    check(end.code == VARNHOLT_FATAL);
    added = false;
  }
  check(added == want.valid);
  if (!added) {
    check(masks.size() == before && err.str() == "Invalid mask format\n");
    return;
  }
  check(masks.size() == before + 1);
  const subset_mask& got = masks.back();
  check(got.include == want.mask.include && got.zone_pattern == want.mask.zone_pattern &&
        got.net_pattern == want.mask.net_pattern);
  std::string announced = "Added mask ";
  announced += got.include ? '+' : '-';
  announced += got.zone_pattern + ":" + got.net_pattern + "\n";
  check(err.str() == (quiet ? "" : announced));
}

// One part at a place in a text, up to the required character (or the end for '\0').
void check_part(std::string_view text, size_t place, char required) {
  std::ostringstream err;
  size_t at = place;
  std::string pattern;
  bool taken = true;
  try {
    pattern = parse_mask_part(text, at, required, err);
  } catch (const TRunEnd& end) {
    check(end.code == VARNHOLT_FATAL && err.str() == "Invalid mask format\n");
    taken = false;
  }
  // The longest part that can stand at the place: up to the required character.
  std::string_view rest = text.substr(place);
  size_t end = required == '\0' ? rest.size() : rest.find(required);
  std::string want;
  if (end != std::string_view::npos) want = part_pattern(rest.substr(0, end));
  check(taken == !want.empty());
  if (taken) {
    check(pattern == want);
    check(at == place + end + (required == '\0' ? 0 : 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const uint8_t settings = in.byte();
  const bool quiet = (settings & 1) != 0;
  const size_t mask_count = (settings >> 1) & 7;
  const uint8_t part_byte = in.byte();
  const std::vector<std::string_view> pieces = split_at_nul(in.rest());

  mask_list masks;
  size_t next = 0;
  for (; next < pieces.size() && next < mask_count; ++next) {
    check_add_mask(masks, pieces[next], quiet);
  }
  // Each piece again as a text for parse_mask_part, from a place inside it.
  for (std::string_view piece : pieces) {
    const char required = (part_byte & 0x80) ? '\0' : ':';
    check_part(piece, piece.empty() ? 0 : (part_byte & 0x7F) % (piece.size() + 1), required);
  }
  for (; next + 1 < pieces.size(); next += 2) {
    std::string_view zone = pieces[next];
    std::string_view net = pieces[next + 1];
    bool want = false;
    for (const subset_mask& mask : masks) {
      if (glob_matches(mask.zone_pattern, zone) && glob_matches(mask.net_pattern, net)) {
        want = mask.include;
      }
    }
    check(select_net(masks, zone, net) == want);
    check(wildcard_match(zone, net) == glob_matches(zone, net));
  }
  return 0;
}
