// The comparator's table of links: for each link, the routings of the old file that
// the new file did not repeat and the routings of the new file that the old file did
// not hold.
//
// Entries stay in creation order and lists in file order, exactly as a plain scan of
// the table and of each old list would leave them; hash indexes only make the lookups
// constant-time: one over the links, and one per entry over chains of its old routings
// with the same address, whose head is always the first routing not yet cancelled.
// Keeping an entry's index beside its list keeps the lookups of one route line within a
// few cache lines.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "address.h"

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

// One old routing and the next old routing of the same entry with the same address.
struct TOldRoute {
  TRoute address;
  uint32_t next_same;
};

// Old routings of one entry with the same address, oldest first. The address of the
// head routing is the chain's key; a chain whose routings are all cancelled stays in its
// slot, keyless, so that the other chains' probe sequences still pass over it.
struct TSameChain {
  uint32_t head;  // first routing not yet cancelled; or an unused slot, or a spent chain
  uint32_t last;  // where the next routing with this address is linked on
};

// The comparator's matching rule over stored addresses: zone, net, node and domain;
// points play no part. And a hash that agrees with it.
bool same_route(const TRoute& a, const TRoute& b);
size_t route_hash(const TRoute& route);

struct TRouteHash {
  size_t operator()(const TRoute& route) const { return route_hash(route); }
};
struct TSameRoute {
  bool operator()(const TRoute& a, const TRoute& b) const { return same_route(a, b); }
};

struct T_link {
  TRoute link;
  std::vector<TOldRoute> old_routes;  // cancelled ones are marked, not moved
  std::vector<TRoute> new_routes;
  std::vector<TSameChain> chains;  // open addressing over old_routes' addresses
  size_t chain_count = 0;

  static bool is_cancelled(const TOldRoute& route);
};

class TLinkTable {
 public:
  // Files one routed address under its link: the old side appends; the new side first
  // cancels the first equal old routing and appends only when it cancels nothing.
  void add_route(const TAddress& link, TSide side, const TAddress& routed);

  // The same for the entry that find_link gave for the link.
  void add_route_at(size_t entry, TSide side, const TAddress& routed);

  // The entry of a link, appended when there is none.
  size_t find_link(const TAddress& link);

  // Cancels the first old routing of the entry equal to the address; false if none.
  bool remove_old_route(size_t entry, const TAddress& routed);

  const std::vector<T_link>& entries() const { return link_table_; }

  // The full address record of a stored address.
  TAddress address_of(const TRoute& route) const;

 private:
  static TRoute pack(const TAddress& address);
  TSameChain* find_chain(T_link& entry, const TRoute& route);
  // The chain of the address at position, made (empty) when there is none yet.
  TSameChain& chain_for(T_link& entry, uint32_t position);
  void grow_chains(T_link& entry);

  std::vector<T_link> link_table_;
  std::unordered_map<TRoute, uint32_t, TRouteHash, TSameRoute> link_index_;
  size_t last_link_ = SIZE_MAX;  // the entry found last: the lines of a link come together
};
