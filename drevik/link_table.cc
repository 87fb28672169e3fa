// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

#include "hash_mix.h"

namespace {
constexpr uint32_t NONE = 0xFFFFFFFFu;       // no next routing; as a chain's head: an unused slot
constexpr uint32_t CANCELLED = 0xFFFFFFFEu;  // in next_same: this routing was cancelled
constexpr uint32_t SPENT = 0xFFFFFFFDu;      // as a chain's head: every routing was cancelled

bool is_live(const TSameChain& chain) { return chain.head < SPENT; }
}  // namespace

bool T_link::is_cancelled(const TOldRoute& route) { return route.next_same == CANCELLED; }

TRoute TLinkTable::pack(const TAddress& address) {
  return TRoute{address.zone, address.net, address.node, address.domain};
}

TAddress TLinkTable::address_of(const TRoute& route) const {
  TAddress address;
  address.zone = route.zone;
  address.net = route.net;
  address.node = route.node;
  address.point = 0;
  address.domain = route.domain;
  return address;
}

bool same_route(const TRoute& a, const TRoute& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.domain == b.domain;
}

size_t route_hash(const TRoute& route) {
  uint64_t h = static_cast<uint32_t>(route.zone);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.net);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.node);
  h = h * 0x9E3779B97F4A7C15ull + route.domain;
  return static_cast<size_t>(hash_mix(h));
}

size_t TLinkTable::find_link(const TAddress& link) {
  TRoute key = pack(link);
  if (last_link_ < link_table_.size() && same_route(link_table_[last_link_].link, key)) {
    return last_link_;
  }
  auto [it, added] = link_index_.try_emplace(key, static_cast<uint32_t>(link_table_.size()));
  if (added) link_table_.push_back(T_link{key, {}, {}, {}, 0});
  return last_link_ = it->second;
}

TSameChain* TLinkTable::find_chain(T_link& entry, const TRoute& route) {
  if (entry.chains.empty()) return nullptr;
  size_t mask = entry.chains.size() - 1;
  for (size_t i = route_hash(route) & mask;; i = (i + 1) & mask) {
    TSameChain& chain = entry.chains[i];
    if (chain.head == NONE) return nullptr;
    if (is_live(chain) && same_route(entry.old_routes[chain.head].address, route)) return &chain;
  }
}

TSameChain& TLinkTable::chain_for(T_link& entry, uint32_t position) {
  if ((entry.chain_count + 1) * 2 > entry.chains.size()) grow_chains(entry);
  const TRoute& route = entry.old_routes[position].address;
  size_t mask = entry.chains.size() - 1;
  for (size_t i = route_hash(route) & mask;; i = (i + 1) & mask) {
    TSameChain& chain = entry.chains[i];
    if (chain.head == NONE) {
      ++entry.chain_count;
      return chain;  // a new chain: its head and last are set by the caller
    }
    if (is_live(chain) && same_route(entry.old_routes[chain.head].address, route)) return chain;
  }
}

void TLinkTable::grow_chains(T_link& entry) {
  std::vector<TSameChain> old_chains(entry.chains.empty() ? 8 : entry.chains.size() * 2,
                                     TSameChain{NONE, NONE});
  old_chains.swap(entry.chains);
  entry.chain_count = 0;
  size_t mask = entry.chains.size() - 1;
  for (const TSameChain& chain : old_chains) {
    if (!is_live(chain)) continue;  // spent chains can never match again
    size_t i = route_hash(entry.old_routes[chain.head].address) & mask;
    while (entry.chains[i].head != NONE) i = (i + 1) & mask;
    entry.chains[i] = chain;
    ++entry.chain_count;
  }
}

bool TLinkTable::remove_old_route(size_t entry, const TAddress& routed) {
  T_link& link = link_table_[entry];
  TSameChain* chain = find_chain(link, pack(routed));
  if (!chain) return false;
  TOldRoute& first_left = link.old_routes[chain->head];
  chain->head = first_left.next_same == NONE ? SPENT : first_left.next_same;
  first_left.next_same = CANCELLED;
  return true;
}

void TLinkTable::add_route(const TAddress& link, TSide side, const TAddress& routed) {
  add_route_at(find_link(link), side, routed);
}

void TLinkTable::add_route_at(size_t index, TSide side, const TAddress& routed) {
  if (side == TSide::NEW_FILE) {
    if (remove_old_route(index, routed)) return;
    link_table_[index].new_routes.push_back(pack(routed));
    return;
  }
  T_link& entry = link_table_[index];
  uint32_t position = static_cast<uint32_t>(entry.old_routes.size());
  entry.old_routes.push_back(TOldRoute{pack(routed), NONE});
  TSameChain& chain = chain_for(entry, position);
  if (chain.head == NONE) {
    chain.head = position;
  } else {
    entry.old_routes[chain.last].next_same = position;
  }
  chain.last = position;
}
