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
// Entries are kept in file order, compactly: one 64-bit key of 16-bit numbers while every
// number fits and no domain is set (the files tansel and varnholt write), else a wide
// record. A hash index over the addresses finds each address's first entry; nothing is
// sorted but the list of explain --all.
#pragma once

#include <cstdint>
#include <memory>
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
  bool operator==(const TPattern&) const = default;
};

// The class of an entry in deciding order, 0 to 7: fewer All parts first, then an entry
// for one point before one for a node and its points.
inline int deciding_class(const TPattern& p) { return p.all_parts() * 2 + (p.point == 0 ? 1 : 0); }

// Whether an entry covers an address (the rule in the header comment).
bool covers(const TPattern& entry, const TPattern& address);

// The next hop of an entry whose line's link is the system's own address.
constexpr uint32_t DIRECT_HOP = UINT32_MAX;

// One deciding entry as the subcommands see it.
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
  // Lines whose link holds All are reported on err and skipped. A control byte (other
  // than tab and form feed) says the file is no text file: the reading stops there and
  // the result is false, with the line's number and the byte. May throw std::bad_alloc.
  bool read(TByteSource& source, uint64_t file_size, const std::string& name, TConsole& console,
            uint32_t& bad_line, unsigned char& bad_byte);

  // Finds the deciding entry of every address and the conflicts.
  void decide();

  const std::vector<TAddress>& links() const { return links_; }
  // Every conflict, in the order of the later entries in the file.
  template <class F>
  void for_each_conflict(F f) const {
    for (const TConflictPlaces& c : conflicts_) {
      const TLine& kept = line_of(c.kept);
      const TLine& later = line_of(c.later);
      f(TConflict{pattern_at(c.later), kept.number, kept.hop, later.number, later.hop});
    }
  }
  // The entries read, deciding or not.
  uint32_t entry_count() const { return count_; }

  // The deciding entry for an address, or false when no entry covers it (after decide).
  bool find(const TPattern& address, TRule& rule) const;

  // Every deciding entry in deciding order: by class, and in file order within a class
  // (after decide).
  template <class F>
  void for_each_rule(F f) const {
    for (int c = 0; c < 8; ++c) {
      if (!(classes_ & (1u << c))) continue;
      // The places rise within a class: the line of each is found by walking on.
      size_t line = 0;
      // A file of one class alone (as tansel and varnholt write them) needs no test.
      const bool one_class = classes_ == 1u << c;
      for (uint32_t place = 0; place < count_; ++place) {
        if ((!one_class && class_at(place) != c) || loses(place)) continue;
        while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
        f(TRule{pattern_at(place), lines_[line].hop, lines_[line].number});
      }
    }
  }

  // Gives back the memory of the index; find() finds nothing after it.
  void drop_index() {
    index_block_.reset();
    index_ = nullptr;
    index_size_ = 0;
  }

  // Every deciding entry, sorted by address (zone, net, node, point, All first, then the
  // domain's text) (after decide). The table is sorted for it in place: nothing else may
  // be asked of it afterwards.
  template <class F>
  void for_each_rule_by_address(F f) {
    if (wide_) {
      for (uint32_t place : places_by_address()) f(rule_at(place, pattern_at(place)));
      return;
    }
    const TNarrowOrder order = sort_narrow_by_address();
    const uint64_t line_mask = (uint64_t{1} << order.line_bits) - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
      uint64_t key = keys_[i];
      size_t place = 0;
      if (order.packed) {
        place = static_cast<size_t>(key & line_mask);
        key = (((key >> order.line_bits) << order.low) & order.span) | order.constant;
      } else {
        place = order.lines[i];
      }
      const TLine& line = lines_[place];
      f(TRule{pattern_of_key(key), line.hop, line.number});
    }
  }

  // Two deciding entries whose addresses differ only by domain, for a target syntax that
  // has no domain (after decide); false when there are none.
  bool domain_clash(TRule& first, TRule& second) const;

 private:
  // A route line that holds entries: its first entry, its number and its hop.
  struct TLine {
    uint32_t first;
    uint32_t number;
    uint32_t hop;
  };

  // A conflict: the places of the deciding entry and of the later one.
  struct TConflictPlaces {
    uint32_t kept;
    uint32_t later;
  };

  friend class TTableSink;
  // The common case in line: a narrow entry of a line that already has its TLine, with
  // room for it.
  void add_entry(const TPattern& pattern) {
    if (line_open_ && !wide_ && fits_narrow(pattern) && keys_.size() < keys_.capacity() &&
        count_ < MOST_ENTRIES) {
      keys_.push_back(narrow_key(pattern));
      ++count_;
      return;
    }
    add_entry_slowly(pattern);
  }
  void add_entry_slowly(const TPattern& pattern);
  static constexpr uint32_t MOST_ENTRIES = UINT32_MAX - 1;
  void widen();
  static bool fits_narrow(const TPattern& p) {
    auto fits = [](int32_t n) { return static_cast<uint32_t>(n) + 1u <= 0xFFFF; };
    return p.domain == NO_DOMAIN && fits(p.zone) && fits(p.net) && fits(p.node) && fits(p.point);
  }
  // Each number + 1 in 16 bits (All is 0), zone first: the order of the keys is that of
  // the addresses.
  static uint64_t narrow_key(const TPattern& p) {
    auto u = [](int32_t n) {
      return static_cast<uint64_t>((static_cast<uint32_t>(n) + 1u) & 0xFFFF);
    };
    return u(p.zone) << 48 | u(p.net) << 32 | u(p.node) << 16 | u(p.point);
  }
  static TPattern pattern_of_key(uint64_t key);
  TPattern pattern_at(uint32_t place) const {
    return wide_ ? wide_entries_[place] : pattern_of_key(keys_[place]);
  }
  int class_at(uint32_t place) const {
    if (wide_) return deciding_class(wide_entries_[place]);
    const uint64_t key = keys_[place];
    return 2 * (((key >> 48) == 0) + (((key >> 32) & 0xFFFF) == 0) +
                (((key >> 16) & 0xFFFF) == 0)) +
           ((key & 0xFFFF) == 1);
  }
  static uint64_t hash_of(const TPattern& p);
  bool same_at(uint32_t place, const TPattern& p) const {
    return wide_ ? wide_entries_[place] == p : keys_[place] == narrow_key(p);
  }
  bool loses(uint32_t place) const { return (loses_[place >> 6] >> (place & 63)) & 1; }
  const TLine& line_of(uint32_t place) const;
  TRule rule_at(uint32_t place, const TPattern& p) const {
    const TLine& line = line_of(place);
    return TRule{p, line.hop, line.number};
  }
  // The first entry of an address, or none (UINT32_MAX).
  uint32_t first_entry(const TPattern& p) const;
  std::vector<uint32_t> places_by_address() const;
  // Moves the deciding narrow entries to the front of keys_, sorted, and says how they
  // are held there. The order of the deciding narrow entries: in keys_ either the keys, with the
  // place in lines_ of each in lines, or (packed) the bits in which the keys differ (span, moved
  // down by low) above line_bits bits of the place in lines_, the other bits of every key
  // in constant.
  struct TNarrowOrder {
    bool packed = false;
    int line_bits = 0;
    int low = 0;
    uint64_t span = 0;
    uint64_t constant = 0;
    std::vector<uint32_t> lines;
  };
  TNarrowOrder sort_narrow_by_address();

  const TAddress* aka_;
  std::vector<TAddress> links_;
  std::vector<TLine> lines_;
  std::vector<uint64_t> keys_;           // narrow entries
  std::vector<TPattern> wide_entries_;   // wide entries
  std::vector<uint64_t> loses_;          // a bit per entry: it decides nothing
  std::unique_ptr<char[]> index_block_;  // the memory of index_
  uint32_t* index_ = nullptr;            // place + 1 of each address's first entry, 0 free
  uint64_t index_size_ = 0;
  uint32_t place_mask_ = UINT32_MAX;  // the bits of a slot that hold the place
  // The bits of a hash that a slot holds beside the place (none while places take all).
  uint32_t slot_tag(uint64_t hash) const {
    // Bits apart from those that choose the slot (the top 32), so that neighbours differ.
    return static_cast<uint32_t>(hash) & ~place_mask_;
  }
  std::vector<TConflictPlaces> conflicts_;
  uint32_t count_ = 0;
  unsigned classes_ = 0;  // a bit per deciding class that has entries
  bool wide_ = false;
  uint32_t line_number_ = 0;
  uint32_t line_hop_ = DIRECT_HOP;
  bool line_open_ = false;     // the current line has its TLine
  bool line_skipped_ = false;  // its link holds All
};
