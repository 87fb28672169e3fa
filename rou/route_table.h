// SPDX-License-Identifier: MIT
// The routing of a route file as rou reads it. Every routed address of a line is an entry
// that sends its mail to the line's link, or, when the link is the system's own address,
// straight to the address itself. On a chain line every entry goes the way of its first:
// via the link, and under the own address the first goes direct and the rest to it.
//
// The rule: an entry covers an address when zone, net and node each equal the address's
// or are All, its point is All, 0 (a node's entry covers the node and its points) or the
// address's point, and the domains are equal. Of the entries that cover an address the
// one with the fewest All parts among zone, net and node decides, an entry for one point
// before one for a node; between entries for the same address the first in the file
// decides, and a later one that sends the mail elsewhere is a conflict. The own system
// is never routed: its address is local and, when it is a node, its points get their
// mail themselves, whatever the entries say; an entry for them decides nothing.
//
// Entries are kept in file order as 64-bit keys (four 16-bit numbers, each + 1, so that
// All is 0 and the keys sort as the addresses do). An address with a number that does
// not fit (past 65534, or one that wrapped below 0) is kept once in a side table, its key
// marked by a point part of 0 and holding its place there. One hash index finds the
// first entry of an address. Every entry of a file has the own address's domain (or
// none): the domain is the table's. Nothing here throws but std::bad_alloc.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "address.h"
#include "byte_source.h"
#include "console.h"
#include "hash_index.h"

// An address, or an entry's address with point 0 for a node and its points.
struct TPattern {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  TDomain domain = NO_DOMAIN;
  bool operator==(const TPattern&) const = default;
};

TPattern pattern_of(const TAddress& address);

// Whether an entry covers an address (the rule above).
bool covers(const TPattern& entry, const TPattern& address);

// An entry's place in the deciding order, 0 to 7: twice its All parts among zone, net
// and node, and one more for an entry of a node (point 0) than for one of a point.
int deciding_class(const TPattern& entry);

// The hop of an entry that sends its mail straight to the address.
constexpr uint32_t DIRECT_HOP = UINT32_MAX;

// An entry as the subcommands see it: hop is its place in links() or DIRECT_HOP, line
// the line of the file (from 1).
struct TRule {
  TPattern pattern;
  uint32_t hop = DIRECT_HOP;
  uint32_t line = 0;
};

// A later entry for an address that the deciding one sends elsewhere.
struct TConflict {
  TPattern pattern;
  uint32_t kept_line;
  uint32_t kept_hop;
  uint32_t line;
  uint32_t hop;
};

// What an address is to the own system.
enum class TOwn {
  NOT_OWN,
  ADDRESS,  // the own address: local
  POINT,    // a point of the own node: its mail goes to the point
};

// How the reading of a file ended.
struct TReadEnd {
  std::optional<unsigned char> control_byte;  // the byte that says it is no text file...
  uint32_t control_line = 0;                  // ...and its line
  bool failed = false;                        // a read failed
};

class TRouteTable {
 public:
  // aka: the system's own address, or none.
  explicit TRouteTable(const TAddress* aka);

  // Reads a whole route file. The addresses of a line whose link holds All (and those
  // after the first of a chain line under the own address whose first address does) are
  // left out, and the line kept in skipped(). size_hint, the file's size when known,
  // sizes the table.
  TReadEnd read(TByteSource& source, uint64_t size_hint);

  // Finds every address's deciding entry and the conflicts, for the deciding order and
  // for find() (after read).
  void decide();
  // The same for the order of the addresses (zone, net, node and point, All first):
  // the entries are sorted by address, and find() finds nothing (after read, instead of
  // decide).
  void sort_by_address();

  const std::vector<TAddress>& links() const { return links_; }
  // The conflicts, in the order of the later entries in the file.
  const std::vector<TConflict>& conflicts() const { return conflicts_; }

  // What decides nothing. The lines left out for an address with All (after read):
  struct TSkipped {
    uint32_t line;
    TAddress address;  // the link, or the first address of a chain line
    bool chain;
  };
  const std::vector<TSkipped>& skipped() const { return skipped_; }
  // The same entry again (hop as kept_hop), in file order (after decide).
  const std::vector<TConflict>& repeats() const { return repeats_; }
  // The entries of the own address or its points under a link, in file order (after
  // decide).
  const std::vector<TRule>& own_entries() const { return own_entries_; }

  TOwn own(const TPattern& address) const;
  // The deciding entry of an address, or none: no entry covers it, or it is of the own
  // system (after decide).
  std::optional<TRule> find(const TPattern& address) const;

  // Every deciding entry, as TRule: in deciding order (the classes in turn, each in file
  // order) after decide, by address after sort_by_address.
  template <class F>
  void for_each_rule(F f) const {
    if (sorted_) {
      auto entry = by_address_.begin();
      for (const auto& [net, count] : address_nets_) {
        for (const auto end = entry + count; entry != end; ++entry) {
          f(rule_at(sorted_key(net, *entry), *entry & UINT32_MAX));
        }
      }
      return;
    }
    for (int c = 0; c < 8; ++c) {
      if ((classes_ & (1u << c)) == 0) continue;
      const bool one_class = classes_ == 1u << c;  // as in the files tansel and varnholt write
      for (size_t run = 0; run < runs_.size(); ++run) {
        const size_t end = run + 1 < runs_.size() ? runs_[run + 1].first : keys_.size();
        for (uint32_t place = runs_[run].first; place < end; ++place) {
          if (!loses(place) && (one_class || class_of(keys_[place]) == c)) {
            f(rule_at(keys_[place], run));
          }
        }
      }
    }
  }

 private:
  friend class TTableSink;
  // The entries of one line that go to one hop, from the entry at place first on.
  struct TRun {
    uint32_t first;
    uint32_t line;
    uint32_t hop;
  };

  // Every routed address of a line passes here.
  void add_entry(const TAddress& address, uint32_t hop) {
    // A node's entry and its entry for all points cover the same addresses.
    const int32_t point = address.point == ALL_NUMBER ? 0 : address.point;
    uint64_t key = narrow_key(address.zone, address.net, address.node, point);
    if (key == 0) key = add_key(TPattern{address.zone, address.net, address.node, point, domain_});
    const size_t place = keys_.size();
    // Places are 32-bit, and an index keeps one for its empty slots.
    if (place >= TPlaceIndex::EMPTY - 1) throw std::length_error("too many entries");
    if (runs_.empty() || runs_.back().line != line_ || runs_.back().hop != hop) {
      begin_run(place, hop);
    }
    keys_.push_back(key);
    ++nets_[net_index_of(key)].entries;
  }
  void begin_run(size_t place, uint32_t hop);
  uint32_t hop_of(const TAddress& link);
  // The key of numbers that fit 16 bits each (each + 1, so that All is 0); 0, which is
  // no such key, when one does not.
  static uint64_t narrow_key(int32_t zone, int32_t net, int32_t node, int32_t point) {
    auto part = [](int32_t n) { return static_cast<uint32_t>(n) + 1u; };
    if ((part(zone) | part(net) | part(node) | part(point)) > 0xFFFF) return 0;
    return uint64_t{part(zone)} << 48 | uint64_t{part(net)} << 32 | uint64_t{part(node)} << 16 |
           part(point);
  }
  // The key of an address, or none (a wide address not in the side table); add_key
  // puts a new wide one there.
  std::optional<uint64_t> key_of(const TPattern& p) const;
  uint64_t add_key(const TPattern& p);
  // A key whose point part is 0 holds the place of a wide address in the side table
  // above its 16 low bits: an entry's point is never All.
  static bool is_wide_key(uint64_t key) { return (key & 0xFFFF) == 0; }
  TPattern pattern_at(uint64_t key) const {
    if (is_wide_key(key)) return wide_[key >> 16];
    auto part = [key](int shift) { return static_cast<int32_t>((key >> shift) & 0xFFFF) - 1; };
    return TPattern{part(48), part(32), part(16), part(0), domain_};
  }
  int class_of(uint64_t key) const {
    if (is_wide_key(key)) return deciding_class(wide_[key >> 16]);
    const int all_parts =
        ((key >> 48) == 0) + (((key >> 32) & 0xFFFF) == 0) + (((key >> 16) & 0xFFFF) == 0);
    return 2 * all_parts + ((key & 0xFFFF) == 1 ? 1 : 0);
  }
  bool address_less(uint64_t a, uint64_t b) const;
  // Whether an entry decides nothing because it is of the own system.
  bool of_own_system(uint64_t key) const {
    if (!aka_) return false;
    if (is_wide_key(key)) return own(wide_[key >> 16]) != TOwn::NOT_OWN;
    // The entry of the own node covers its points too, which are all of the own system.
    return own_key_ && (aka_->point == 0 ? (key >> 16) == (*own_key_ >> 16) : key == *own_key_);
  }
  bool loses(uint32_t place) const { return (loses_[place >> 6] >> (place & 63)) & 1; }
  void lose(uint32_t place) { loses_[place >> 6] |= uint64_t{1} << (place & 63); }
  size_t run_of(uint32_t place) const;
  TRule rule_at(uint64_t key, size_t run) const {
    return TRule{pattern_at(key), runs_[run].hop, runs_[run].line};
  }
  void add_conflict(uint64_t key, size_t kept_run, size_t later_run);
  void add_nothing(uint64_t key, size_t kept_run, size_t later_run);

  const TAddress* aka_;
  std::optional<uint64_t> own_key_;  // of the own address, when its numbers fit a key
  TDomain domain_;
  std::vector<TAddress> links_;
  std::vector<uint64_t> link_keys_;
  TPlaceIndex link_index_;
  std::vector<TRun> runs_;
  uint32_t line_ = 0;           // the line being read
  std::vector<uint64_t> keys_;  // the entries, in file order
  // Addresses whose numbers do not fit a key's 16 bits, each once.
  std::vector<TPattern> wide_;
  std::map<std::array<int32_t, 4>, uint32_t> wide_places_;
  // The index of the first entry of each address, one for each net (the zone and net of
  // a key): the entries of a net mostly stand together in a file, and so they find their
  // slots in a few pages of memory.
  struct TNetIndex {
    uint64_t net;
    uint32_t entries;
    TPlaceIndex first;
  };
  size_t net_index_of(uint64_t key) {
    // The entries of a line mostly stand in one net.
    if (last_net_ < nets_.size() && nets_[last_net_].net == key >> 32) return last_net_;
    return add_net(key >> 32);
  }
  size_t add_net(uint64_t net);
  const TNetIndex* net_index_at(uint64_t key) const;
  std::vector<TNetIndex> nets_;
  TPlaceIndex net_places_;
  size_t last_net_ = 0;
  std::vector<uint64_t> loses_;  // a bit an entry: it decides nothing
  // The entries in the order of the addresses (sort_by_address), each the low half of
  // its key (its node and point) over its run, net by net; in a file with wide addresses
  // its place over its run, in one net of all.
  bool sorted_ = false;
  std::vector<uint64_t> by_address_;
  std::vector<std::pair<uint64_t, uint32_t>> address_nets_;  // each net, and its entries
  uint64_t sorted_key(uint64_t net, uint64_t entry) const {
    return wide_.empty() ? net << 32 | entry >> 32 : keys_[entry >> 32];
  }
  unsigned classes_ = 0;  // a bit per deciding class that has deciding entries
  std::vector<TConflict> conflicts_;
  std::vector<TSkipped> skipped_;
  std::vector<TConflict> repeats_;
  std::vector<TRule> own_entries_;
};
