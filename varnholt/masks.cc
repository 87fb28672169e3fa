// SPDX-License-Identifier: MIT
// Subset masks: parsing, announcing and choosing nets.
#include "masks.h"

#include "fatal_error.h"

namespace {

constexpr size_t MAX_PATTERN_LENGTH = 5;

bool is_pattern_char(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '?'; }

bool is_all_keyword(std::string_view text) {
  return text.size() >= 3 && (text[0] == 'A' || text[0] == 'a') &&
         (text[1] == 'L' || text[1] == 'l') && (text[2] == 'L' || text[2] == 'l');
}

[[noreturn]] void invalid_mask(std::ostream& err) { fatal_error(err, "Invalid mask format"); }

}  // namespace

std::string parse_mask_part(std::string_view text, size_t& place, char required,
                            std::ostream& err) {
  std::string pattern;
  std::string_view rest = text.substr(place);
  if (is_all_keyword(rest)) {
    pattern = "*";
    place += 3;
  } else {
    size_t taken = 0;
    while (taken < rest.size() && taken < MAX_PATTERN_LENGTH && is_pattern_char(rest[taken])) {
      ++taken;
    }
    pattern = rest.substr(0, taken);
    place += taken;
  }
  if (pattern.empty()) invalid_mask(err);
  if (required == '\0') {
    if (place != text.size()) invalid_mask(err);
  } else {
    if (place >= text.size() || text[place] != required) invalid_mask(err);
    ++place;
  }
  return pattern;
}

void add_mask(mask_list& masks, std::string_view argument, bool quiet, std::ostream& err) {
  subset_mask mask;
  size_t place = 0;
  mask.include = argument.empty() || argument[0] != '-';
  if (!argument.empty() && (argument[0] == '-' || argument[0] == '+')) place = 1;
  mask.zone_pattern = parse_mask_part(argument, place, ':', err);
  mask.net_pattern = parse_mask_part(argument, place, '\0', err);
  masks.push_back(mask);
  if (!quiet) {
    err << format_text("Added mask %c%s:%s\n", mask.include ? '+' : '-', mask.zone_pattern.c_str(),
                       mask.net_pattern.c_str());
  }
}

bool select_net(const mask_list& masks, std::string_view zone_text, std::string_view net_text) {
  bool selected = false;
  for (const subset_mask& mask : masks) {
    if (wildcard_match(mask.zone_pattern, zone_text) &&
        wildcard_match(mask.net_pattern, net_text)) {
      selected = mask.include;
    }
  }
  return selected;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // "*" alone, the pattern of ALL, matches every text: the common case, at every net.
  if (pattern.size() == 1 && pattern[0] == '*') return true;
  // Walks both together; at a "*" it remembers where to try again one character later,
  // which finds a match whenever any split of the text works (only the last "*" ever
  // needs to be retried).
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      star = p;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
