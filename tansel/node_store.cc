// The node store, its indexes and the loading rules of add_link.
#include "node_store.h"

#include <new>

namespace {

constexpr uint64_t NO_PAIR = UINT64_MAX;

uint64_t pair_key(uint32_t link, uint32_t routed) {
  return (static_cast<uint64_t>(link) << 32) | routed;
}

size_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

}  // namespace

void memory_failure(const char* operation) { throw TMemoryFailure{operation}; }

void TItemPool::append(TNodeList& list, uint32_t node) {
  uint32_t item = static_cast<uint32_t>(items_.size());
  items_.push_back({node, NO_ITEM});
  if (list.empty()) {
    list.head = item;
  } else {
    items_[list.tail].next = item;
  }
  list.tail = item;
}

void TItemPool::splice(TNodeList& to, TNodeList& from) {
  if (from.empty()) return;
  if (to.empty()) {
    to.head = from.head;
  } else {
    items_[to.tail].next = from.head;
  }
  to.tail = from.tail;
  from = TNodeList{};
}

void T_node::add_link(TItemPool& pool, uint32_t target) {
  try {
    pool.append(link_list, target);
  } catch (const std::bad_alloc&) {
    memory_failure("T_node::add_link");
  }
}

void T_node::add_downlink(TItemPool& pool, uint32_t child) {
  try {
    pool.append(downlink_list, child);
  } catch (const std::bad_alloc&) {
    memory_failure("T_node::add_downlink");
  }
}

void TNodeStore::grow_address_index() {
  std::vector<uint32_t> slots(address_slots_.empty() ? 1024 : address_slots_.size() * 2,
                              NO_NODE);
  size_t mask = slots.size() - 1;
  for (uint32_t node : address_slots_) {
    if (node == NO_NODE) continue;
    size_t at = address_hash(nodes_[node].address) & mask;
    while (slots[at] != NO_NODE) at = (at + 1) & mask;
    slots[at] = node;
  }
  address_slots_.swap(slots);
}

uint32_t TNodeStore::find_node(const TAddress& address) {
  try {
    if ((nodes_.size() + 1) * 2 > address_slots_.size()) grow_address_index();
    size_t mask = address_slots_.size() - 1;
    size_t at = address_hash(address) & mask;
    while (address_slots_[at] != NO_NODE) {
      uint32_t node = address_slots_[at];
      if (same_address(nodes_[node].address, address)) return node;
      at = (at + 1) & mask;
    }
    uint32_t node = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().address = address;
    address_slots_[at] = node;
    ++node_count;
    return node;
  } catch (const std::bad_alloc&) {
    memory_failure("find_node");
  }
}

void TNodeStore::grow_pair_index() {
  std::vector<uint64_t> slots(pair_slots_.empty() ? 1024 : pair_slots_.size() * 2, NO_PAIR);
  size_t mask = slots.size() - 1;
  for (uint64_t key : pair_slots_) {
    if (key == NO_PAIR) continue;
    size_t at = mix(key) & mask;
    while (slots[at] != NO_PAIR) at = (at + 1) & mask;
    slots[at] = key;
  }
  pair_slots_.swap(slots);
}

bool TNodeStore::insert_pair(uint32_t link, uint32_t routed) {
  if ((pair_count_ + 1) * 2 > pair_slots_.size()) grow_pair_index();
  uint64_t key = pair_key(link, routed);
  size_t mask = pair_slots_.size() - 1;
  size_t at = mix(key) & mask;
  while (pair_slots_[at] != NO_PAIR) {
    if (pair_slots_[at] == key) return false;
    at = (at + 1) & mask;
  }
  pair_slots_[at] = key;
  ++pair_count_;
  return true;
}

bool TNodeStore::has_link(uint32_t node, uint32_t target) const {
  if (pair_slots_.empty()) return false;
  uint64_t key = pair_key(node, target);
  size_t mask = pair_slots_.size() - 1;
  size_t at = mix(key) & mask;
  while (pair_slots_[at] != NO_PAIR) {
    if (pair_slots_[at] == key) return true;
    at = (at + 1) & mask;
  }
  return false;
}

bool TNodeStore::add_link(uint32_t link, uint32_t routed, bool from_route_file) {
  // Addresses with "All" are never direct links.
  if (link == root && nodes_[routed].address.is_wildcard()) return false;
  // Under strict links a route file line of the main address only checks its links.
  if (link == root && from_route_file && rules_.strict_links) {
    if (!has_link(root, routed)) {
      *rules_.out << "  Link with " << nodes_[routed].address.to_text()
                  << " not defined in tansel.cfg\n";
    }
    return false;
  }
  if (nodes_[link].nothub_mark) return false;
  try {
    if (!insert_pair(link, routed)) {
      ++dupe_links;
      return false;
    }
    links.append(nodes_[link].link_list, routed);
  } catch (const std::bad_alloc&) {
    memory_failure("add_link");
  }
  ++link_count;
  return true;
}

void TNodeStore::drop_load_indexes() {
  std::vector<uint32_t>().swap(address_slots_);
  std::vector<uint64_t>().swap(pair_slots_);
  pair_count_ = 0;
}
