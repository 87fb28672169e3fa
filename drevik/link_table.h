// SPDX-License-Identifier: MIT
// The comparator's table of links: for each link, the routings of the old file that
// the new file did not repeat and the routings of the new file that the old file did
// not hold.
//
// What is left depends only on how often an address stands under a link in each file:
// a new routing cancels the first old routing with its address that is not cancelled
// yet, so of the old routings with one address the first ones go, as many as the new
// file repeats, and of the new ones those beyond the old file's count stay. The table
// therefore keeps the old routings in file order, the first one of each address under
// an entry with the address's count and how many of them were cancelled, a later one
// with its rank and a reference to the first; each entry has a small hash index of its
// own over the first ones (narrow slots cut from shared blocks, probed like every hash
// index, see hash_index.h). Only new routings that cancel nothing are stored. Entries
// stay in creation order and lists in file order, exactly as the plain scans of the
// table and of each old list would leave them; the indexes only make the lookups fast.
//
// No entry owns a container: every list lives in a table shared by all entries, and an
// entry's list is a chain of runs of consecutive places there (the lines of a link
// usually stand together, so most lists are one run). An entry's index is a block cut
// from big blocks; blocks that an index outgrows are reused by later entries.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "address.h"
#include "block_array.h"
#include "hash_index.h"

// The file a routing comes from: the old file only appends, the new file cancels first.
enum class TSide { OLD_FILE = 0, NEW_FILE = 1 };

// An address as the table keeps it: zone, net, node and domain. The comparator never
// compares nor prints points, so a point is not kept.
struct TRoute {
  int32_t zone;
  int32_t net;
  int32_t node;
  TDomain domain;
};

// The comparator's matching rule over stored addresses: zone, net, node and domain;
// points play no part.
inline bool same_route(const TRoute& a, const TRoute& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.domain == b.domain;
}

// A stored address in 64 bits, one key for each address, so that equal keys are equal
// addresses. Nearly every address has no domain and a zone and a net below 65534 (or
// All): its key holds zone + 1 and net + 1 in 16 bits each and the node in 32. Any
// other address is kept once in a side table, and its key is KEY_OF_KEPT_ROUTE and
// its place there.
using TRouteKey = uint64_t;
constexpr TRouteKey KEY_OF_KEPT_ROUTE = 0xFFFFull << 48;

// One old routing. Its two counters mean one thing for the first routing of its address
// under its entry and another for a later one (marked LATER_ROUTE in the second). Places
// are 32-bit and a first place must leave the mark free: the table holds fewer than 2^31
// old routings, far more than memory allows.
struct TOldRoute {
  TRouteKey address;
  uint32_t count_or_rank;       // the first: the entry's old routings with this address;
                                // a later one: its rank among them (2, 3, ...)
  uint32_t cancelled_or_first;  // the first: how many of them the new file cancelled;
                                // a later one: LATER_ROUTE | the place of the first
};

constexpr uint32_t LATER_ROUTE = 0x80000000u;

// Consecutive places of a shared list that belong to one entry, and the entry's next run.
struct TRun {
  uint32_t start;
  uint32_t count;
  uint32_t next;
};

// An entry's list in a shared table: its first run and its last, which grows while the
// entry's routings come one after another.
struct TRunList {
  uint32_t first;
  uint32_t last;
};

struct T_link {
  TRouteKey link;
  TRunList old_routes;  // places in the old routings, cancelled ones included
  TRunList new_routes;  // places in the new routings that cancelled nothing
  // The index over the entry's addresses, the places of their first routings. Narrow,
  // its slots hold 16 bits: places less index_base, the place of the entry's first old
  // routing (the routings of a link mostly stand close together). Wide, they hold
  // places, and index_base is 0. Empty slots hold all ones.
  void* index;
  uint32_t index_base;
  uint32_t index_mask;   // its slot count less one; 0 while there is no index
  uint32_t index_shift;  // a hash shifted right by this gives its first slot
  bool wide_index;
  uint32_t address_count;  // distinct old addresses
  uint32_t old_left;       // old routings not cancelled
};

class TLinkTable {
 public:
  // Files one routed address under the entry that find_link gave for its link: the old
  // side appends; the new side first cancels the first equal old routing and appends
  // only when it cancels nothing.
  void add_route_at(size_t entry, TSide side, const TAddress& routed) {
    if (side == TSide::OLD_FILE) {
      add_old_route(entries_[entry], key_of(routed));
    } else {
      add_new_route(entries_[entry], key_of(routed));
    }
  }

  // Told before the old file is read how large it is: a table that will grow to
  // megabytes takes huge pages from its first blocks on.
  void expect_old_file(uintmax_t bytes);

  // The entry of a link, appended when there is none.
  size_t find_link(const TAddress& link) { return find_link(key_of(link)); }
  size_t find_link(TRouteKey key);

  // The key of an address; the unsigned sums wrap All (-1) to 0.
  TRouteKey key_of(const TAddress& address) {
    const uint32_t zone = static_cast<uint32_t>(address.zone) + 1u;
    const uint32_t net = static_cast<uint32_t>(address.net) + 1u;
    if (address.domain == NO_DOMAIN && zone < 0xFFFF && net <= 0xFFFF) {
      return TRouteKey{zone} << 48 | TRouteKey{net} << 32 | static_cast<uint32_t>(address.node);
    }
    return key_of_kept(TRoute{address.zone, address.net, address.node, address.domain});
  }

  // Asks the processor to fetch an entry's index and first old routings into its cache
  // ahead of use. The new file mostly names its links in the order of the old one, so
  // while one entry is worked on the next one is fetched. Only a hint: where there is no
  // way to give it, nothing happens.
  void prefetch(size_t entry) const {
#if defined(__GNUC__)
    if (entry >= entries_.size()) return;
    const T_link& link = entries_[static_cast<uint32_t>(entry)];
    if (link.index_mask == 0) return;
    const size_t index_bytes = (link.index_mask + size_t{1}) * (link.wide_index ? 4 : 2);
    for (size_t at = 0; at < index_bytes && at < PREFETCH_BYTES; at += 64) {
      __builtin_prefetch(static_cast<const char*>(link.index) + at);
    }
    const TRun& run = runs_[link.old_routes.first];
    const uint32_t last = run.start + run.count - 1;
    for (uint32_t place = run.start; place <= last && place - run.start < PREFETCH_BYTES / 16;
         place += 4) {
      __builtin_prefetch(&old_routes_[place]);
    }
    __builtin_prefetch(&old_routes_[last]);
#else
    (void)entry;
#endif
  }

  // The entries, in creation order.
  const TBlockArray<T_link>& entries() const { return entries_; }

  // Calls visit(route, side) for what is left of an entry: its old routings that were
  // not cancelled, in file order, then its new routings that cancelled nothing.
  template <class Visit>
  void visit_left(const T_link& entry, Visit visit) const {
    if (entry.old_left != 0) {
      for (uint32_t r = entry.old_routes.first; r != NONE; r = runs_[r].next) {
        const TRun& run = runs_[r];
        for (uint32_t i = run.start; i < run.start + run.count; ++i) {
          if (is_left(old_routes_[i])) visit(route_of(old_routes_[i].address), TSide::OLD_FILE);
        }
      }
    }
    for (uint32_t r = entry.new_routes.first; r != NONE; r = runs_[r].next) {
      const TRun& run = runs_[r];
      for (uint32_t i = run.start; i < run.start + run.count; ++i) {
        visit(route_of(new_routes_[i]), TSide::NEW_FILE);
      }
    }
  }

  // The full address record of a stored address.
  static TAddress address_of(const TRoute& route);
  TAddress address_of(TRouteKey key) const { return address_of(route_of(key)); }

  // The address of a key.
  TRoute route_of(TRouteKey key) const {
    if ((key & KEY_OF_KEPT_ROUTE) == KEY_OF_KEPT_ROUTE) {
      return kept_routes_[key & ~KEY_OF_KEPT_ROUTE];
    }
    return TRoute{static_cast<int32_t>(static_cast<uint32_t>(key >> 48) - 1),
                  static_cast<int32_t>(static_cast<uint32_t>(key >> 32 & 0xFFFF) - 1),
                  static_cast<int32_t>(static_cast<uint32_t>(key)), NO_DOMAIN};
  }

 private:
  static constexpr uint32_t NONE = 0xFFFFFFFFu;     // no run, no entry, no place, no slot
  static constexpr uint32_t NARROW_LIMIT = 0xFFFF;  // a narrow slot holds less than this
  static constexpr size_t PREFETCH_BYTES = 4096;    // of an index, and of routings

  TRouteKey key_of_kept(const TRoute& route);

  // An old routing is left when the new file cancelled fewer of its address than its rank.
  bool is_left(const TOldRoute& route) const {
    if (route.cancelled_or_first & LATER_ROUTE) {
      return route.count_or_rank >
             old_routes_[route.cancelled_or_first & ~LATER_ROUTE].cancelled_or_first;
    }
    return route.cancelled_or_first == 0;
  }

  // The place of the first old routing of the entry with the key, or NONE; at is its
  // slot, or the empty slot where it would go (NONE while the entry has no index).
  uint32_t find_first(const T_link& entry, TRouteKey key, uint32_t& at) const {
    if (entry.index_mask == 0) {
      at = NONE;
      return NONE;
    }
    if (entry.wide_index) return probe(static_cast<const uint32_t*>(entry.index), entry, key, at);
    return probe(static_cast<const uint16_t*>(entry.index), entry, key, at);
  }
  template <class Slot>
  uint32_t probe(const Slot* slots, const T_link& entry, TRouteKey key, uint32_t& at) const {
    constexpr Slot EMPTY = static_cast<Slot>(~Slot{0});
    for (uint32_t i = static_cast<uint32_t>(hash_mix(key) >> entry.index_shift);;
         i = (i + 1) & entry.index_mask) {
      const Slot slot = slots[i];
      const uint32_t place = entry.index_base + slot;
      if (slot == EMPTY || old_routes_[place].address == key) {
        at = i;
        return slot == EMPTY ? NONE : place;
      }
    }
  }
  static void set_slot(T_link& entry, uint32_t at, uint32_t place) {
    if (entry.wide_index) {
      static_cast<uint32_t*>(entry.index)[at] = place;
    } else {
      static_cast<uint16_t*>(entry.index)[at] = static_cast<uint16_t>(place - entry.index_base);
    }
  }

  // The reading of both files goes through these for every routing: kept here, so that
  // they are compiled into the reading loop.
  void add_old_route(T_link& entry, TRouteKey key) {
    uint32_t at;
    const uint32_t first = find_first(entry, key, at);
    if (first != NONE) {
      // A later routing of an address: it counts on the first one, and refers to it.
      const uint32_t rank = ++old_routes_[first].count_or_rank;
      append_old_place(entry, old_routes_.push_back(TOldRoute{key, rank, LATER_ROUTE | first}));
    } else if (at != NONE && (entry.address_count + 1) * 2 <= entry.index_mask + 1 &&
               (entry.wide_index || old_routes_.size() - entry.index_base < NARROW_LIMIT)) {
      set_slot(entry, at, add_first_route_at(entry, key));
    } else {
      add_first_route(entry, key);  // the index is made, grows or widens first
    }
  }
  uint32_t add_first_route_at(T_link& entry, TRouteKey key) {
    const uint32_t place = old_routes_.push_back(TOldRoute{key, 1, 0});
    append_old_place(entry, place);
    ++entry.address_count;
    return place;
  }
  void add_first_route(T_link& entry, TRouteKey key);
  void append_old_place(T_link& entry, uint32_t place) {
    append_place(entry.old_routes, place);
    ++entry.old_left;
  }

  bool cancel(T_link& entry, TRouteKey key) {
    uint32_t at;
    const uint32_t place = find_first(entry, key, at);
    if (place == NONE) return false;
    TOldRoute& first = old_routes_[place];
    if (first.cancelled_or_first == first.count_or_rank) return false;
    ++first.cancelled_or_first;
    --entry.old_left;
    return true;
  }

  void add_new_route(T_link& entry, TRouteKey key) {
    if (cancel(entry, key)) return;
    append_place(entry.new_routes, new_routes_.push_back(key));
  }

  // Makes the entry's index anew with the given slot count and width.
  void rebuild_index(T_link& entry, uint32_t size, bool wide);
  char* take_block(size_t bytes);
  void grow_link_index();

  // Puts the place at the end of the list: on its last run when the place follows it.
  void append_place(TRunList& list, uint32_t place) {
    if (list.last != NONE) {
      TRun& run = runs_[list.last];
      if (run.start + run.count == place) {
        ++run.count;
        return;
      }
    }
    add_run(list, place);
  }
  void add_run(TRunList& list, uint32_t place);

  TBlockArray<T_link> entries_;
  TPlaceIndex link_index_;  // the entries by their links
  TBlockArray<TOldRoute> old_routes_;
  TBlockArray<TRouteKey> new_routes_;
  // The addresses that do not fit into a key, each once.
  struct TRouteHash {
    size_t operator()(const TRoute& route) const;
  };
  struct TSameRoute {
    bool operator()(const TRoute& a, const TRoute& b) const { return same_route(a, b); }
  };
  std::vector<TRoute> kept_routes_;
  std::unordered_map<TRoute, TRouteKey, TRouteHash, TSameRoute> kept_keys_;
  TBlockArray<TRun> runs_;
  // The entries' indexes are blocks cut from larger ones, each twice the one before up
  // to a big block (a small input takes little memory); a block that an index outgrew
  // waits, per size in bytes (log 2), for the next index of that size, linked by its
  // first bytes.
  std::vector<std::unique_ptr<char[]>> index_owners_;
  char* index_free_ = nullptr;  // the unused rest of the last big block
  size_t index_free_size_ = 0;
  char* free_blocks_[65] = {};  // indexed by countr_zero of the size in bytes (up to 64)
  size_t next_index_block_ = size_t{1} << 14;  // the size of the next big block of indexes
  bool huge_indexes_ = false;                  // the first big block of indexes in huge pages too
  uint32_t first_index_size_ = 8;              // the slots of an entry's first index
  size_t last_link_ = SIZE_MAX;  // the entry found last: the lines of a link come together
};
