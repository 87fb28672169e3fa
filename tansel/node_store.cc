// The node store, its indexes and the loading rules of add_link.
#include "node_store.h"

#include <algorithm>
#include <functional>
#include <new>

#include "hash_mix.h"

namespace {

size_t mix(uint64_t h) { return static_cast<size_t>(hash_mix(h)); }

}  // namespace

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
  run_operation("T_node::add_link", [&] { pool.append(link_list, target); });
}

void T_node::add_downlink(TItemPool& pool, uint32_t child) {
  run_operation("T_node::add_downlink", [&] { pool.append(downlink_list, child); });
}

namespace {

size_t group_hash(int32_t zone, int32_t net, TDomain domain) {
  return mix(number_pair_key(zone, net) ^ (static_cast<uint64_t>(domain) * 0x9E3779B97F4A7C15ull));
}

size_t slot_hash(int32_t node, int32_t point) { return mix(number_pair_key(node, point)); }

}  // namespace

uint32_t TNodeStore::find_group(const TAddress& a) {
  if (last_group_ != NO_NODE) {
    const TNetGroup& g = groups_[last_group_];
    if (g.zone == a.zone && g.net == a.net && g.domain == a.domain) return last_group_;
  }
  if ((groups_.size() + 1) * 2 > group_slots_.size()) {
    std::vector<uint32_t> slots(group_slots_.empty() ? 64 : group_slots_.size() * 2, NO_NODE);
    size_t mask = slots.size() - 1;
    for (uint32_t g = 0; g < groups_.size(); ++g) {
      size_t at = group_hash(groups_[g].zone, groups_[g].net, groups_[g].domain) & mask;
      while (slots[at] != NO_NODE) at = (at + 1) & mask;
      slots[at] = g;
    }
    group_slots_.swap(slots);
  }
  size_t mask = group_slots_.size() - 1;
  size_t at = group_hash(a.zone, a.net, a.domain) & mask;
  while (group_slots_[at] != NO_NODE) {
    const TNetGroup& g = groups_[group_slots_[at]];
    if (g.zone == a.zone && g.net == a.net && g.domain == a.domain) {
      return last_group_ = group_slots_[at];
    }
    at = (at + 1) & mask;
  }
  uint32_t group = static_cast<uint32_t>(groups_.size());
  groups_.push_back(TNetGroup{a.zone, a.net, a.domain, 0, {}});
  group_slots_[at] = group;
  return last_group_ = group;
}

void TNodeStore::grow_group(TNetGroup& group) {
  std::vector<TNodeSlot> slots(group.slots.empty() ? 4 : group.slots.size() * 2,
                               TNodeSlot{0, 0, NO_NODE});
  size_t mask = slots.size() - 1;
  for (const TNodeSlot& slot : group.slots) {
    if (slot.index == NO_NODE) continue;
    size_t at = slot_hash(slot.node, slot.point) & mask;
    while (slots[at].index != NO_NODE) at = (at + 1) & mask;
    slots[at] = slot;
  }
  group.slots.swap(slots);
}

uint32_t TNodeStore::find_node(const TAddress& address) {
  return run_operation("find_node", [&] {
    TNetGroup& group = groups_[find_group(address)];
    if ((group.count + 1) * 2 > group.slots.size()) grow_group(group);
    size_t mask = group.slots.size() - 1;
    size_t at = slot_hash(address.node, address.point) & mask;
    while (group.slots[at].index != NO_NODE) {
      const TNodeSlot& slot = group.slots[at];
      if (slot.node == address.node && slot.point == address.point) return slot.index;
      at = (at + 1) & mask;
    }
    uint32_t node = static_cast<uint32_t>(nodes_.size());
    group.slots[at] = {address.node, address.point, node};
    ++group.count;
    list_length_.push_back(0);
    list_table_.push_back(NO_ITEM);
    T_node& made = nodes_.emplace_back();
    made.address = address;
    made.wildcard = address.is_wildcard();
    ++node_count;
    return node;
  });
}

namespace {

constexpr uint32_t SHORT_LIST = 8;  // lists up to this length are searched

// Puts target into a list's table, which has room for it (and does not hold it yet).
void put_in_table(std::vector<uint32_t>& table, uint32_t target) {
  size_t mask = table.size() - 1;
  size_t at = mix(target) & mask;
  while (table[at] != NO_NODE) at = (at + 1) & mask;
  table[at] = target;
}

}  // namespace

bool TNodeStore::in_list(uint32_t node, uint32_t target) const {
  if (list_table_[node] == NO_ITEM) {
    for (uint32_t i = nodes_[node].link_list.head; i != NO_ITEM; i = links[i].next) {
      if (links[i].node == target) return true;
    }
    return false;
  }
  const std::vector<uint32_t>& table = list_tables_[list_table_[node]];
  size_t mask = table.size() - 1;
  for (size_t at = mix(target) & mask; table[at] != NO_NODE; at = (at + 1) & mask) {
    if (table[at] == target) return true;
  }
  return false;
}

void TNodeStore::note_in_list(uint32_t node, uint32_t target) {
  uint32_t length = ++list_length_[node];
  if (length <= SHORT_LIST) return;
  uint32_t id = list_table_[node];
  if (id == NO_ITEM || length * 2 > list_tables_[id].size()) {
    // A new or bigger table, filled from the list (which already holds target).
    if (id == NO_ITEM) {
      id = static_cast<uint32_t>(list_tables_.size());
      list_tables_.emplace_back();
      list_table_[node] = id;
    }
    std::vector<uint32_t> table(std::max<size_t>(64, list_tables_[id].size() * 2), NO_NODE);
    for (uint32_t i = nodes_[node].link_list.head; i != NO_ITEM; i = links[i].next) {
      put_in_table(table, links[i].node);
    }
    list_tables_[id].swap(table);
    return;
  }
  put_in_table(list_tables_[id], target);
}

bool TNodeStore::has_link(uint32_t node, uint32_t target) const {
  return node < list_table_.size() && in_list(node, target);
}

bool TNodeStore::add_link(uint32_t link, uint32_t routed, bool from_route_file) {
  // Addresses with "All" are never direct links.
  if (link == root && nodes_[routed].wildcard) return false;
  // Under strict links a route file line of the main address only checks its links.
  if (link == root && from_route_file && rules_.strict_links) {
    if (!has_link(root, routed)) {
      *rules_.out << "  Link with " << nodes_[routed].address.to_text()
                  << " not defined in tansel.cfg\n";
    }
    return false;
  }
  if (nodes_[link].nothub_mark) return false;
  if (in_list(link, routed)) {
    ++dupe_links;
    return false;
  }
  run_operation("add_link", [&] {
    links.append(nodes_[link].link_list, routed);
    note_in_list(link, routed);
  });
  ++link_count;
  return true;
}

void TNodeStore::drop_load_indexes() {
  std::vector<TNetGroup>().swap(groups_);
  std::vector<uint32_t>().swap(group_slots_);
  last_group_ = NO_NODE;
  std::vector<uint32_t>().swap(list_length_);
  std::vector<uint32_t>().swap(list_table_);
  std::vector<std::vector<uint32_t>>().swap(list_tables_);
}
