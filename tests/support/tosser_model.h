// SPDX-License-Identifier: MIT
// The matching rules of the tossers rou writes for, as their manuals document them, over
// the text rou exported: each model reads that tosser's statements and gives the next
// hop of an address, or none when no statement decides it. Tests and the fuzz target
// check rou's export order against them.
//
// hpt (fidoconfig): "route <flavour> <target> <mask>...": a mask matches the address
// written zone:net/node (zone:net/node.point for a point), "*" any run of characters and
// "?" any one; the target is the next hop, noroute the address itself, boss the address
// without its point; the first statement that matches decides.
// crashmail: ROUTE "<pattern>" "<destination>" <aka>: each part of the pattern is "*" or
// the number; each part of the destination "*" (the address's own) or a number; the
// first ROUTE that matches decides.
// SBBSecho (sbbsecho.ini): [node:<address>] sections, any part of the address ALL (the
// part and every part after it), each with an optional "Route = <address>". The section
// that decides is found by level: the exact address, then <z:n/f>.ALL, <z:n>/ALL, <z>:ALL
// and ALL, the first of a level in file order. Its Route is the next hop, applied once;
// a deciding section without one sends direct: to the address itself, or for a point
// without its own exact section to its boss.
// fidogate (routing): the first NetMail command whose nodes match decides: "send" and
// "sendmove" to the address itself, but a node's own address (point 0) in them also covers
// the node's points, which then go to the node; "route <flavour> <target> <nodes>" to the
// target, "hostroute" to the net's host z:n/0, "bossroute" to the boss. "*" or "all" for
// a part (and the parts after it), "*" alone for every address; an address may leave out
// the parts it shares with the address before it in the command.
// Squish (route.cfg): the first command whose addresses match decides: "Send" to the
// address itself, "Route" and "GateRoute <flavour> <target>" to the target, "HostRoute"
// to z:n/0; "All" for a part (and the parts after it), "World" or "All" alone for every
// address, "Except" before the addresses a command leaves out; commands after the first
// "Sched" belong to a named schedule and are not read.
// ENiGMA (config.hjson): the netMail "routes" object, "<pattern>": { address, network };
// the first key in the object's order whose pattern matches decides (a key written twice
// keeps its first place and its last value); "*" for a part, parts left out match any,
// "*" alone every address.
// Mystic: one line per echomail node in the order of the nodes, its address and then its
// Route Info field, of which the tosser keeps MYSTIC_ROUTE_INFO_SIZE characters: masks
// separated by blanks, "*" any run and "?" any one character over zone:net/node[.point],
// "!" before a mask that excludes; a mask without a zone matches every address. The
// first node with a matching mask and no matching exclusion is the next hop.
#pragma once

#include <cstddef>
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
std::optional<TModelAddress> sbbsecho_next_hop(std::string_view exported, const TModelAddress& a);
std::optional<TModelAddress> fidogate_next_hop(std::string_view exported, const TModelAddress& a);
std::optional<TModelAddress> squish_next_hop(std::string_view exported, const TModelAddress& a);
std::optional<TModelAddress> enigma_next_hop(std::string_view exported, const TModelAddress& a);
std::optional<TModelAddress> mystic_next_hop(std::string_view exported, const TModelAddress& a);

// The characters of a Route Info field that Mystic's editor keeps.
constexpr size_t MYSTIC_ROUTE_INFO_SIZE = 128;

// The model of an export format by its name for rou export --to; none for json.
using TModelNextHop = std::optional<TModelAddress> (*)(std::string_view, const TModelAddress&);
TModelNextHop model_of_format(std::string_view format);

// The next hops that rou explain printed, one per explained address in order ("not
// routed" is none).
std::vector<std::optional<TModelAddress>> explain_next_hops(std::string_view explained);

// An entry in rou's form: zone:net/node[.point], All for a part (-1 here); a node's entry
// (point 0) covers its points. The domain is left aside. None when the text is not one.
std::optional<TModelAddress> parse_model_entry(std::string_view text);
// Whether an entry covers an address by rou's rule.
bool model_covers(const TModelAddress& entry, const TModelAddress& a);
// The entries that rou export named on standard error as what its format cannot say
// ("... cannot say ENTRY..."): the mail for the addresses they cover may go another way
// in that export.
std::vector<TModelAddress> unsaid_entries(std::string_view err);
