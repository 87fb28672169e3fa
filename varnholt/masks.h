// SPDX-License-Identifier: MIT
// Subset masks: [-|+]<zone>:<net> with "*" and "?" wildcards or "ALL", chosen in the order
// given; the last mask that matches a net decides whether it is selected.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct subset_mask {
  bool include = true;       // false when the argument began with "-"
  std::string zone_pattern;  // 1 to 5 of digits, "*" and "?"; "*" for "ALL"
  std::string net_pattern;   // the same for the net part
};

// The masks in the order of their arguments.
using mask_list = std::vector<subset_mask>;

// Parses one mask argument, appends it to masks and, unless quiet, announces it on err.
// An invalid mask is a fatal error ("Invalid mask format").
void add_mask(mask_list& masks, std::string_view argument, bool quiet, std::ostream& err);

// Parses one part of a mask at place: "ALL" in any letter case, or 1 to 5 digits, "*"
// and "?". The part must be followed by the required character, or by the end of the
// text when required is '\0'. Returns the pattern and moves place after that character;
// an invalid part is a fatal error.
std::string parse_mask_part(std::string_view text, size_t& place, char required, std::ostream& err);

// The verdict of the masks for a net, given as the digits the nodelist writes.
bool select_net(const mask_list& masks, std::string_view zone_text, std::string_view net_text);

// True when the whole text matches the whole pattern ("?" one character, "*" any run).
bool wildcard_match(std::string_view pattern, std::string_view text);
