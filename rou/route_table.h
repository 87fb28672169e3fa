// SPDX-License-Identifier: MIT
// The routing of a route file as rou reads it: every routed address of a line is an entry
// that sends its mail to the line's link (or, when the link is the system's own address,
// straight to the address itself), and the most specific entry that covers an address
// decides where its mail goes.
//
// An entry covers an address when zone, net and node each equal the address's or are All,
// and its point is All, 0 (a node entry covers the node and its points) or the address's
// point; domains must be equal. Fewer All parts among zone, net and node decide first,
// then an entry for one point comes before one for a node; between entries for the same
// address the first in the file decides and the later one is a conflict.
//
// Entries are kept compactly: eight bytes of numbers and a 32-bit place while every number
// fits in 16 bits and no domain is set (the files tansel and varnholt write), else a wide
// record. They are sorted once by address for the decisions; the deciding order of the
// export is a second sort of the same array.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "console.h"
#include "text_file.h"

// An address or an entry's address, with point 0 standing for a node and all its points
// in an entry.
struct TPattern {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  TDomain domain = NO_DOMAIN;

  // How many of zone, net and node are All.
  int all_parts() const {
    return (zone == ALL_NUMBER) + (net == ALL_NUMBER) + (node == ALL_NUMBER);
  }
};

// The next hop of an entry whose line's link is the system's own address.
constexpr uint32_t DIRECT_HOP = UINT32_MAX;

// One entry as the subcommands see it.
struct TRule {
  TPattern pattern;
  uint32_t hop;   // place in links(), or DIRECT_HOP
  uint32_t line;  // line number in the file, from 1
};

// A later entry for an address that an earlier one already routes elsewhere.
struct TConflict {
  TPattern pattern;
  uint32_t kept_line;
  uint32_t kept_hop;
  uint32_t line;
  uint32_t hop;
};

class TRouteTable {
 public:
  // aka: the system's own address, or none.
  explicit TRouteTable(const TAddress* aka) : aka_(aka) {}

  // Reads a whole route file from source; file_size (0 when unknown) sizes the table.
  // Lines whose link holds All are reported on err and skipped. May throw std::bad_alloc.
  void read(TByteSource& source, uint64_t file_size, const std::string& name, TConsole& console);

  // Sorts by address, finds the deciding entry of every address and the conflicts.
  void decide();
  // Then: the entries in deciding order, for a first-match tosser.
  void sort_for_export();

  const std::vector<TAddress>& links() const { return links_; }
  const std::vector<TConflict>& conflicts() const { return conflicts_; }
  size_t rule_count() const { return wide_ ? wide_entries_.size() : entries_.size(); }

  // The deciding entry for an address, or false when no entry covers it (after decide).
  bool find(const TPattern& address, TRule& rule) const;

  // Every deciding entry, in the order of the last sort (decide: by address; after
  // sort_for_export: deciding order).
  template <class F>
  void for_each_rule(F f) const {
    if (wide_) {
      walk(wide_entries_, f);
    } else {
      walk(entries_, f);
    }
  }

  // Two deciding entries whose addresses differ only by domain, for a target syntax that
  // has no domain (after decide); false when there are none.
  bool domain_clash(TRule& first, TRule& second) const;

 private:
  // Numbers of 16 bits, each stored as value + 1 (All is 0), in one key whose order is
  // that of the numbers; the place in the file, its top bit set when the entry decides
  // nothing.
  struct TNarrowEntry {
    uint32_t low;   // node << 16 | point
    uint32_t high;  // zone << 16 | net
    uint32_t place;
    uint64_t key() const { return uint64_t{high} << 32 | low; }
    TPattern pattern() const {
      TPattern p;
      p.zone = static_cast<int32_t>(high >> 16) - 1;
      p.net = static_cast<int32_t>(high & 0xFFFF) - 1;
      p.node = static_cast<int32_t>(low >> 16) - 1;
      p.point = static_cast<int32_t>(low & 0xFFFF) - 1;
      return p;
    }
  };
  struct TWideEntry {
    TPattern p;
    uint32_t place;
    TPattern pattern() const { return p; }
  };
  // A route line that holds entries: its first entry, its number and its hop.
  struct TLine {
    uint32_t first;
    uint32_t number;
    uint32_t hop;
  };
  static constexpr uint32_t LOSES = uint32_t{1} << 31;
  static constexpr uint32_t PLACE = LOSES - 1;

  friend class TTableSink;
  void add_entry(const TPattern& pattern);
  void widen();
  static bool fits_narrow(const TPattern& p);
  static TNarrowEntry narrow(const TPattern& p, uint32_t place);

  const TLine& line_of(uint32_t place) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), place,
                               [](uint32_t at, const TLine& line) { return at < line.first; });
    return *(it - 1);
  }
  template <class Entry, class F>
  void walk(const std::vector<Entry>& entries, F& f) const {
    for (const Entry& entry : entries) {
      if (entry.place & LOSES) continue;
      const TLine& line = line_of(entry.place);
      f(TRule{entry.pattern(), line.hop, line.number});
    }
  }
  template <class Entry>
  void decide_in(std::vector<Entry>& entries);
  template <class Entry>
  void sort_for_export_in(std::vector<Entry>& entries);
  template <class Entry>
  bool find_in(const std::vector<Entry>& entries, const TPattern& address, TRule& rule) const;

  const TAddress* aka_;
  std::vector<TAddress> links_;
  std::vector<TLine> lines_;
  std::vector<TNarrowEntry> entries_;
  std::vector<TWideEntry> wide_entries_;
  std::vector<TConflict> conflicts_;
  bool wide_ = false;
  uint32_t line_number_ = 0;
  uint32_t line_hop_ = DIRECT_HOP;
  bool line_open_ = false;     // the current line has its TLine
  bool line_skipped_ = false;  // its link holds All
};

// The class of an entry in deciding order: fewer All parts first, then an entry for one
// point before one for a node and its points.
inline int deciding_class(const TPattern& p) { return p.all_parts() * 2 + (p.point == 0 ? 1 : 0); }

// Whether an entry covers an address (the rule in the header comment).
bool covers(const TPattern& entry, const TPattern& address);
