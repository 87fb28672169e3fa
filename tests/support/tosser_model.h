// SPDX-License-Identifier: MIT
// The matching rules of the tossers rou writes for, as their manuals document them, over
// the text rou exported: the first statement that matches an address decides its next
// hop. Tests and the fuzz target check rou's export order against them.
//
// hpt (fidoconfig): "route <flavour> <target> <mask>...": a mask matches the address
// written zone:net/node (zone:net/node.point for a point), "*" any run of characters and
// "?" any one; the target is the next hop, noroute the address itself, boss the address
// without its point.
// crashmail: ROUTE "<pattern>" "<destination>" <aka>: each part of the pattern is "*" or
// the number; each part of the destination "*" (the address's own) or a number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TModelAddress {
  long zone = 0;
  long net = 0;
  long node = 0;
  long point = 0;
  bool operator==(const TModelAddress&) const = default;
};

// zone:net/node[.point]; none when the text is not of that form.
std::optional<TModelAddress> parse_model_address(std::string_view text);
std::string model_address_text(const TModelAddress& a);

// The next hop by the tosser's rule over the exported statements; none when no
// statement matches.
std::optional<TModelAddress> hpt_next_hop(std::string_view exported, const TModelAddress& a);
std::optional<TModelAddress> crashmail_next_hop(std::string_view exported, const TModelAddress& a);

// The next hops that rou explain printed, one per explained address in order ("not
// routed" is none).
std::vector<std::optional<TModelAddress>> explain_next_hops(std::string_view explained);
