// The comparator's table of links: for each link, the routings of the old file that
// the new file did not repeat and the routings of the new file that the old file did
// not hold.
//
// Entries stay in creation order and lists in file order, exactly as a plain scan of
// the table and of each old list would leave them; two hash indexes only make the
// lookups constant-time: one over the links, one over (link, routed address) chains of
// old routings, whose head is always the first routing not yet cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "address.h"

// An address as the table keeps it: the four numbers and the index of its domain text
// in the table's domain list (0 = the empty domain).
struct TRoute {
  int32_t zone;
  int32_t net;
  int32_t node;
  int32_t point;
  uint32_t domain;
};

// One old routing and the next old routing of the same entry with the same address.
struct TOldRoute {
  TRoute address;
  uint32_t next_same;
};

struct T_link {
  TRoute link;
  std::vector<TOldRoute> old_routes;  // cancelled ones are marked, not moved
  std::vector<TRoute> new_routes;
  size_t cancelled = 0;

  static bool is_cancelled(const TOldRoute& route);
};

class TLinkTable {
 public:
  TLinkTable();

  // Files one routed address under its link: the old side appends; the new side first
  // cancels the first equal old routing and appends only when it cancels nothing.
  void add_route(const TAddress& link, int side, const TAddress& routed);

  // The entry of a link, appended when there is none.
  size_t find_link(const TAddress& link);

  // Cancels the first old routing of the entry equal to the address; false if none.
  bool remove_old_route(size_t entry, const TAddress& routed);

  const std::vector<T_link>& entries() const { return link_table_; }

  // The full address record of a stored address.
  TAddress address_of(const TRoute& route) const;

 private:
  struct Chain {
    uint32_t entry;  // EMPTY_SLOT when unused
    uint32_t first;  // the old routing whose address is the chain's key
    uint32_t head;   // first old routing not yet cancelled, or NONE
    uint32_t last;   // where the next old routing with this address is linked
  };

  TRoute pack(const TAddress& address);
  bool same(const TRoute& a, const TRoute& b) const;
  size_t hash(uint32_t entry, const TRoute& route) const;
  Chain* find_chain(uint32_t entry, const TRoute& route);
  void add_chain(uint32_t entry, uint32_t position);
  void grow_chains();

  std::vector<T_link> link_table_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> links_by_hash_;
  std::vector<Chain> chains_;
  size_t chain_count_ = 0;
  std::vector<std::string> domains_;
  std::unordered_map<std::string, uint32_t> domain_ids_;
};
