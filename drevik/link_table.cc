// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

namespace {
constexpr uint32_t EMPTY_SLOT = 0xFFFFFFFFu;
constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t CANCELLED = 0xFFFFFFFEu;

uint64_t mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0x7FB5D329728EA185ull;
  h ^= h >> 27;
  h *= 0x81DADEF4BC2DD44Dull;
  h ^= h >> 33;
  return h;
}
}  // namespace

bool T_link::is_cancelled(const TOldRoute& route) { return route.next_same == CANCELLED; }

TLinkTable::TLinkTable() : chains_(1024, Chain{EMPTY_SLOT, 0, 0, 0}) {
  domains_.emplace_back();
  domain_ids_.emplace(std::string(), 0);
}

TRoute TLinkTable::pack(const TAddress& address) {
  uint32_t domain = 0;
  if (!address.domain.empty()) {
    auto [it, added] =
        domain_ids_.emplace(address.domain, static_cast<uint32_t>(domains_.size()));
    if (added) domains_.push_back(address.domain);
    domain = it->second;
  }
  return TRoute{address.zone, address.net, address.node, address.point, domain};
}

TAddress TLinkTable::address_of(const TRoute& route) const {
  TAddress address;
  address.zone = route.zone;
  address.net = route.net;
  address.node = route.node;
  address.point = route.point;
  address.domain = domains_[route.domain];
  return address;
}

// The matching rule of the comparator; a domain's index stands for its text.
bool TLinkTable::same(const TRoute& a, const TRoute& b) const {
  return a.zone == b.zone && a.net == b.net && a.node == b.node &&
         (!use_points || a.point == b.point) && a.domain == b.domain;
}

size_t TLinkTable::hash(uint32_t entry, const TRoute& route) const {
  uint64_t h = entry;
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.zone);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.net);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.node);
  if (use_points) h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(route.point);
  h = h * 0x9E3779B97F4A7C15ull + route.domain;
  return static_cast<size_t>(mix(h));
}

size_t TLinkTable::find_link(const TAddress& link) {
  TRoute key = pack(link);
  std::vector<uint32_t>& bucket = links_by_hash_[hash(0, key)];
  for (uint32_t index : bucket) {
    if (same(link_table_[index].link, key)) return index;
  }
  link_table_.push_back(T_link{key, {}, {}, 0});
  bucket.push_back(static_cast<uint32_t>(link_table_.size() - 1));
  return link_table_.size() - 1;
}

TLinkTable::Chain* TLinkTable::find_chain(uint32_t entry, const TRoute& route) {
  size_t mask = chains_.size() - 1;
  const std::vector<TOldRoute>& old = link_table_[entry].old_routes;
  for (size_t i = hash(entry, route) & mask;; i = (i + 1) & mask) {
    Chain& chain = chains_[i];
    if (chain.entry == EMPTY_SLOT) return nullptr;
    if (chain.entry == entry && same(old[chain.first].address, route)) return &chain;
  }
}

void TLinkTable::add_chain(uint32_t entry, uint32_t position) {
  if ((chain_count_ + 1) * 2 > chains_.size()) grow_chains();
  size_t mask = chains_.size() - 1;
  const TRoute& route = link_table_[entry].old_routes[position].address;
  size_t i = hash(entry, route) & mask;
  while (chains_[i].entry != EMPTY_SLOT) i = (i + 1) & mask;
  chains_[i] = Chain{entry, position, position, position};
  ++chain_count_;
}

void TLinkTable::grow_chains() {
  std::vector<Chain> old_chains(chains_.size() * 2, Chain{EMPTY_SLOT, 0, 0, 0});
  old_chains.swap(chains_);
  size_t mask = chains_.size() - 1;
  for (const Chain& chain : old_chains) {
    if (chain.entry == EMPTY_SLOT) continue;
    const TRoute& route = link_table_[chain.entry].old_routes[chain.first].address;
    size_t i = hash(chain.entry, route) & mask;
    while (chains_[i].entry != EMPTY_SLOT) i = (i + 1) & mask;
    chains_[i] = chain;
  }
}

bool TLinkTable::remove_old_route(size_t entry, const TAddress& routed) {
  Chain* chain = find_chain(static_cast<uint32_t>(entry), pack(routed));
  if (!chain || chain->head == NONE) return false;
  T_link& link = link_table_[entry];
  TOldRoute& first_left = link.old_routes[chain->head];
  chain->head = first_left.next_same;
  first_left.next_same = CANCELLED;
  ++link.cancelled;
  return true;
}

void TLinkTable::add_route(const TAddress& link, int side, const TAddress& routed) {
  size_t entry = find_link(link);
  if (side == 1) {
    if (remove_old_route(entry, routed)) return;
    link_table_[entry].new_routes.push_back(pack(routed));
    return;
  }
  TRoute route = pack(routed);
  std::vector<TOldRoute>& old = link_table_[entry].old_routes;
  uint32_t position = static_cast<uint32_t>(old.size());
  old.push_back(TOldRoute{route, NONE});
  Chain* chain = find_chain(static_cast<uint32_t>(entry), route);
  if (!chain) {
    add_chain(static_cast<uint32_t>(entry), position);
  } else if (chain->head == NONE) {
    chain->head = position;
    chain->last = position;
  } else {
    old[chain->last].next_same = position;
    chain->last = position;
  }
}
