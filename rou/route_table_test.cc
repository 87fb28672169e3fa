// SPDX-License-Identifier: MIT
// The rule against its model: on random route files, a plain pass of covers() and the
// deciding order over every entry of the generator's own account of the file gives each
// address the deciding entry that rou's index finds, explain --all lists the first entry
// of every address, the conflicts are the later entries that send an address elsewhere,
// and each tosser's first-match rule over the exported statements sends every address
// to the next hop that explain gives.
#include "route_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "address.h"
#include "rou.h"
#include "route_gen.h"
#include "scratch_dir.h"
#include "tool_run.h"
#include "tosser_model.h"

namespace {

TToolRun rou(const std::vector<std::string>& args) { return run_tool(rou_run, args); }

TPattern pattern(const TGenAddress& a) { return TPattern{a.zone, a.net, a.node, a.point, 0}; }

struct CoverCase {
  TPattern entry;
  TPattern address;
  bool covers;
};
constexpr int32_t ALL = ALL_NUMBER;
constexpr CoverCase COVER_CASES[] = {
    {{2, 5020, 7, 0}, {2, 5020, 7, 0}, true},         // a node's entry: the node...
    {{2, 5020, 7, 0}, {2, 5020, 7, 3}, true},         // ...and its points
    {{2, 5020, 7, ALL}, {2, 5020, 7, 3}, true},       // all points written so
    {{2, 5020, 7, 3}, {2, 5020, 7, 3}, true},         // one point
    {{2, 5020, 7, 3}, {2, 5020, 7, 0}, false},        // not its boss
    {{2, 5020, 7, 3}, {2, 5020, 7, 4}, false},        // nor another point
    {{2, 5020, ALL, 0}, {2, 5020, 9, 1}, true},       // All in any part
    {{2, ALL, 7, 0}, {2, 5021, 7, 0}, true},          //
    {{ALL, 5020, 7, 0}, {3, 5020, 7, 0}, true},       //
    {{ALL, ALL, ALL, 0}, {9, 9, 9, 9}, true},         //
    {{2, 5020, ALL, 5}, {2, 5020, 9, 5}, true},       // one point of every node of a net
    {{2, 5020, ALL, 5}, {2, 5020, 9, 0}, false},      //
    {{2, 5020, 7, 0}, {2, 5020, 8, 0}, false},        // another node
    {{2, 5020, 7, 0}, {2, 5020, ALL, 0}, false},      // an address of All is covered by All only
    {{2, 5020, ALL, 0}, {2, 5020, ALL, 0}, true},     //
    {{2, 5020, 7, 0, 1}, {2, 5020, 7, 0, 2}, false},  // another domain
};

TEST(RouRule, CoversAndTheDecidingOrder) {
  for (const CoverCase& c : COVER_CASES) {
    SCOPED_TRACE(std::to_string(c.entry.zone) + ":" + std::to_string(c.entry.net) + "/" +
                 std::to_string(c.entry.node) + "." + std::to_string(c.entry.point));
    EXPECT_EQ(c.covers, covers(c.entry, c.address));
  }
  // Fewer All parts first, an entry of a point before one of a node.
  const TPattern order[] = {{2, 5020, 7, 3},     {2, 5020, 7, 0},     {2, 5020, ALL, 3},
                            {2, ALL, 7, 0},      {ALL, 5020, ALL, 0}, {ALL, ALL, ALL, 5},
                            {ALL, ALL, ALL, ALL}};
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_LE(deciding_class(order[i - 1]), deciding_class(order[i])) << i;
  }
  EXPECT_LT(deciding_class(order[0]), deciding_class(order[1]));
  EXPECT_EQ(deciding_class(TPattern{2, 5020, 7, 0}), deciding_class(TPattern{2, 5020, 7, ALL}));
}

// What the file means, by the generator's account and the rule written plainly.
class TModel {
 public:
  TModel(const TGeneratedRoutes& routes, const TGenAddress& aka, const std::string& domain)
      : routes_(routes), aka_(aka), suffix_(domain.empty() ? "" : "@" + domain) {}

  // A text of rou's form with the own address's domain.
  std::string text(const TGenAddress& a) const { return gen_address_text(a) + suffix_; }

  bool is_own_entry(const TGenAddress& e) const {
    return e.zone == aka_.zone && e.net == aka_.net && e.node == aka_.node &&
           (aka_.point == 0 || e.point == aka_.point);
  }
  // The entry's address as the file means it: all points are the node's entry.
  static TGenAddress normal(TGenAddress e) {
    if (e.point < 0) e.point = 0;
    return e;
  }
  static bool same(const TGenAddress& a, const TGenAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
  }

  // The line explain prints for an address (numbers and whether its domain is the own).
  std::string explained(const TGenAddress& a, bool own_domain, const std::string& asked) const {
    if (own_domain && a.zone == aka_.zone && a.net == aka_.net && a.node == aka_.node) {
      if (a.point == aka_.point) return asked + " -> local (the own system)";
      if (aka_.point == 0) return asked + " -> " + asked + " (a point of the own system)";
    }
    const TGenEntry* best = nullptr;
    for (const TGenEntry& e : routes_.entries) {
      if (!own_domain || is_own_entry(normal(e.address))) continue;
      if (!covers(pattern(e.address), pattern(a))) continue;
      if (!best || deciding_class(pattern(e.address)) < deciding_class(pattern(best->address))) {
        best = &e;
      }
    }
    if (!best) return asked + " -> not routed";
    const TGenAddress entry = normal(best->address);
    const bool direct = best->hop == "direct";
    TGenAddress hop = a;
    if (entry.point == 0) hop.point = 0;
    return asked + " -> " + (direct ? text(hop) : best->hop + suffix_) +
           (direct ? " (direct, line " : " (line ") + std::to_string(best->line) + ": " +
           text(entry) + ")";
  }

  // Whether some entry of the file that covers the address sends its mail to hop: where an
  // export cannot say an entry, the address goes as a broader entry says, never elsewhere.
  bool some_entry_sends(const TGenAddress& a, const std::string& hop) const {
    for (const TGenEntry& e : routes_.entries) {
      if (!covers(pattern(e.address), pattern(a))) continue;
      TGenAddress direct = a;
      if (normal(e.address).point == 0) direct.point = 0;
      if (hop == (e.hop == "direct" ? gen_address_text(direct) : e.hop)) return true;
    }
    return false;
  }

  // The first entry of every address, sorted, as explain --all lists them; and the
  // conflicts, in the order of the later entries.
  void decisions(std::string& list, std::vector<std::string>& conflicts,
                 const std::string& name) const {
    std::vector<const TGenEntry*> first;
    for (const TGenEntry& e : routes_.entries) {
      const TGenAddress a = normal(e.address);
      if (is_own_entry(a)) continue;
      auto same_address = [&](const TGenEntry* f) { return same(normal(f->address), a); };
      const auto found = std::find_if(first.begin(), first.end(), same_address);
      if (found == first.end()) {
        first.push_back(&e);
      } else if ((*found)->hop != e.hop) {
        const TGenEntry& kept = **found;
        conflicts.push_back("rou: " + name + ": conflict: " + text(a) + " goes to " +
                            hop_text(kept) + " by line " + std::to_string(kept.line) + " and to " +
                            hop_text(e) + " by line " + std::to_string(e.line) + "; line " +
                            std::to_string(kept.line) + " decides");
      }
    }
    // (An array, not a vector: the C++ library of the s390x cross build compares two
    // vectors of unsigned numbers as equal when they are not.)
    auto order = [](const TGenEntry* x) {
      const TGenAddress a = normal(x->address);
      auto part = [](int n) { return static_cast<uint32_t>(n) + 1u; };
      return std::array<uint32_t, 4>{part(a.zone), part(a.net), part(a.node), part(a.point)};
    };
    std::sort(first.begin(), first.end(),
              [&](const TGenEntry* x, const TGenEntry* y) { return order(x) < order(y); });
    for (const TGenEntry* e : first) {
      list += text(normal(e->address)) + " -> " + hop_text(*e) + " (line " +
              std::to_string(e->line) + ")\n";
    }
  }

 private:
  std::string hop_text(const TGenEntry& e) const {
    return e.hop == "direct" ? e.hop : e.hop + suffix_;
  }
  const TGeneratedRoutes& routes_;
  TGenAddress aka_;
  std::string suffix_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Every tosser format, and an export of it.
constexpr const char* FORMATS[] = {"hpt",    "crashmail", "sbbsecho", "fidogate",
                                   "squish", "enigma",    "mystic"};
TToolRun export_to(const std::string& format, const std::string& aka, const std::string& file) {
  std::vector<std::string> args = {"export", "--to", format, "--aka", aka, file};
  if (format == "enigma") args.insert(args.end(), {"--network", "fidonet"});
  return rou(args);
}

TEST(RouRule, TheIndexTheListAndTheExportsAgreeWithTheModel) {
  TScratchDir dir;
  int explained = 0;
  // Of each format, the addresses held against explain, and those left aside.
  std::map<std::string, int> compared;
  std::map<std::string, int> unsaid_addresses;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    TGenOptions options;
    options.all_wildcard = seed % 4 == 0;
    options.own_system = seed % 3 != 0;
    if (seed % 5 == 0) options.domain = "fidonet";
    const TGeneratedRoutes routes = generate_routes(seed, 50, options);
    const std::string file = dir.write("gen.rou", routes.file);
    const TModel model(routes, TGenAddress{2, 5020, 50, 0}, options.domain);
    SCOPED_TRACE(routes.file);

    std::vector<std::string> args = {"explain", "--aka", routes.aka, file};
    args.insert(args.end(), routes.addresses.begin(), routes.addresses.end());
    const TToolRun run = rou(args);
    ASSERT_LE(run.code, 1) << run.err;
    const std::vector<std::string> got = lines_of(run.out);
    ASSERT_EQ(routes.addresses.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const std::string& asked = routes.addresses[i];
      const size_t at = asked.find('@');
      const bool own_domain = at == std::string::npos || asked.substr(at + 1) == options.domain;
      const std::optional<TModelAddress> a = parse_model_address(asked.substr(0, at));
      ASSERT_TRUE(a);
      const TGenAddress numbers{static_cast<int>(a->zone), static_cast<int>(a->net),
                                static_cast<int>(a->node), static_cast<int>(a->point)};
      const std::string shown = own_domain && at == std::string::npos && !options.domain.empty()
                                    ? asked + "@" + options.domain
                                    : asked;
      EXPECT_EQ(model.explained(numbers, own_domain, shown), got[i]);
      ++explained;
    }

    std::string list;
    std::vector<std::string> conflicts;
    model.decisions(list, conflicts, file);
    const TToolRun all = rou({"explain", "--all", "--aka", routes.aka, file});
    EXPECT_EQ(0, all.code);
    EXPECT_EQ(list, all.out);
    const std::vector<std::string> said = lines_of(all.err);
    std::vector<std::string> named;
    std::copy_if(said.begin(), said.end(), std::back_inserter(named), [](const std::string& line) {
      return line.find(": conflict: ") != std::string::npos;
    });
    EXPECT_EQ(conflicts, named);
    EXPECT_EQ(all.err, run.err);  // explain names the same, in the same order

    // The tossers have no domains; the own address is theirs, never routed. Each export
    // read by its tosser's rule sends every address where explain does, but those of the
    // entries rou says the format cannot say: they go where explain or a broader entry
    // sends them, or nowhere (for the own points also to their boss, this system).
    if (!options.domain.empty()) continue;
    const std::vector<std::optional<TModelAddress>> hops = explain_next_hops(run.out);
    for (const std::string format : FORMATS) {
      SCOPED_TRACE(format);
      const TToolRun exported = export_to(format, routes.aka, file);
      ASSERT_EQ(0, exported.code) << exported.err;
      const std::vector<TModelAddress> unsaid = unsaid_entries(exported.err);
      for (size_t i = 0; i < hops.size(); ++i) {
        SCOPED_TRACE(routes.addresses[i]);
        if (got[i].ends_with("local (the own system)")) continue;
        const std::optional<TModelAddress> a = parse_model_address(routes.addresses[i]);
        const std::optional<TModelAddress> hop = model_of_format(format)(exported.out, *a);
        const bool covered =
            std::any_of(unsaid.begin(), unsaid.end(),
                        [&a](const TModelAddress& e) { return model_covers(e, *a); });
        if (!covered) {
          EXPECT_EQ(hops[i], hop) << exported.out;
          ++compared[format];
          continue;
        }
        ++unsaid_addresses[format];
        const TGenAddress numbers{static_cast<int>(a->zone), static_cast<int>(a->net),
                                  static_cast<int>(a->node), static_cast<int>(a->point)};
        const bool own_point = got[i].ends_with("(a point of the own system)");
        EXPECT_TRUE(!hop || hop == hops[i] ||
                    (own_point && *hop == TModelAddress{2, 5020, 50, 0}) ||
                    model.some_entry_sends(numbers, model_address_text(*hop)))
            << model_address_text(*hop) << "\n"
            << exported.out << exported.err;
      }
    }
  }
  EXPECT_GE(explained, 2500);
  // Every format is held against explain on many addresses; some are left aside in each
  // of the five that cannot say everything.
  for (const std::string format : FORMATS) {
    SCOPED_TRACE(format);
    EXPECT_GE(compared[format], 500);
    if (format != "hpt" && format != "crashmail") {
      EXPECT_GT(unsaid_addresses[format], 0);
    }
  }
}

}  // namespace
