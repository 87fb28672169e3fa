// SPDX-License-Identifier: MIT
// The node store, its indexes and the loading rules of add_link.
#include "node_store.h"

#include <algorithm>
#include <functional>
#include <new>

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

void TNodeStore::set_alias(uint32_t node, uint32_t alias) {
  aliases_[node] = alias;
  nodes_[node].has_alias = true;
}

namespace {

uint64_t group_hash(int32_t zone, int32_t net, TDomain domain) {
  return hash_mix(number_pair_key(zone, net) ^ hash_mix(domain));
}

uint64_t node_hash(const TAddress& address) {
  return hash_mix(number_pair_key(address.node, address.point));
}

constexpr size_t SMALLEST_TABLE = 4;

}  // namespace

uint32_t TNodeStore::find_group(const TAddress& a) {
  if (last_group_ != NO_NODE) {
    const TNetGroup& g = groups_[last_group_];
    if (g.zone == a.zone && g.net == a.net && g.domain == a.domain) return last_group_;
  }
  if (!group_index_.has_room()) {
    group_index_.resize(group_index_.size() == 0 ? 64 : group_index_.size() * 2,
                        [this](uint32_t g) {
                          return group_hash(groups_[g].zone, groups_[g].net, groups_[g].domain);
                        });
  }
  uint32_t& slot = group_index_.find(group_hash(a.zone, a.net, a.domain), [&](uint32_t g) {
    return groups_[g].zone == a.zone && groups_[g].net == a.net && groups_[g].domain == a.domain;
  });
  if (slot != TPlaceIndex::EMPTY) return last_group_ = slot;
  uint32_t group = static_cast<uint32_t>(groups_.size());
  groups_.push_back(TNetGroup{a.zone, a.net, a.domain, {}});
  group_index_.put(slot, group);
  return last_group_ = group;
}

size_t TNodeStore::first_table_size() const {
  // A new net is likely as big as the nets read so far: its table starts at room for
  // their mean size, so that it is not regrown step by step. The tables together stay
  // within a few slots per node, whatever the order of the nets.
  size_t mean = node_count / groups_.size() + 1;
  size_t size = SMALLEST_TABLE;
  while (size < 2 * mean) size *= 2;
  if (group_slot_total_ + size > 4 * size_t{node_count} + 1024) return SMALLEST_TABLE;
  return size;
}

void TNodeStore::grow_group(TNetGroup& group, size_t size) {
  const size_t before = group.nodes.size();
  group.nodes.resize(size, [this](uint32_t node) { return node_hash(nodes_[node].address); });
  group_slot_total_ += size - before;
}

uint32_t TNodeStore::find_node(const TAddress& address) {
  return run_operation("find_node", [&] {
    TNetGroup& group = groups_[find_group(address)];
    if (!group.nodes.has_room()) {
      grow_group(group, group.nodes.size() == 0 ? first_table_size() : group.nodes.size() * 2);
    }
    uint32_t& slot = group.nodes.find(node_hash(address), [&](uint32_t node) {
      const TAddress& a = nodes_[node].address;
      return a.node == address.node && a.point == address.point;
    });
    if (slot != TPlaceIndex::EMPTY) return slot;
    // Node indexes stay below the two marks of the duplicate test.
    if (nodes_.size() >= MANY_LISTS) throw std::bad_alloc();
    uint32_t node = static_cast<uint32_t>(nodes_.size());
    first_list_.push_back(NO_NODE);
    T_node& made = nodes_.emplace_back();
    made.address = address;
    made.wildcard = address.is_wildcard();
    group.nodes.put(slot, node);
    ++node_count;
    return node;
  });
}

namespace {

constexpr uint32_t SHORT_LIST = 8;  // lists up to this length are searched

// Puts target into a list's table, which has room for it (and does not hold it yet).
void put_in_table(TPlaceIndex& table, uint32_t target) {
  uint32_t& slot = table.find(hash_mix(target), [target](uint32_t held) { return held == target; });
  table.put(slot, target);
}

}  // namespace

bool TNodeStore::walk_list(uint32_t node, uint32_t target, uint32_t& length) const {
  length = 0;
  for (uint32_t i = nodes_[node].link_list.head; i != NO_ITEM; i = links[i].next) {
    if (links[i].node == target) return true;
    ++length;
  }
  return false;
}

bool TNodeStore::in_table(uint32_t node, uint32_t target) const {
  const TPlaceIndex& table = list_tables_.find(node)->second;
  return table.find(hash_mix(target), [target](uint32_t held) { return held == target; }) !=
         TPlaceIndex::EMPTY;
}

bool TNodeStore::in_list(uint32_t node, uint32_t target) const {
  uint32_t first = first_list_[target];
  if (first != MANY_LISTS) return first == node;
  if (nodes_[node].list_table) return in_table(node, target);
  uint32_t length;
  return walk_list(node, target, length);
}

void TNodeStore::make_table(uint32_t node) {
  const TNodeList& list = nodes_[node].link_list;
  TPlaceIndex& table = list_tables_[node];
  size_t count = 0;
  for (uint32_t i = list.head; i != NO_ITEM; i = links[i].next) ++count;
  size_t size = 64;
  while (size < 2 * count) size *= 2;
  table.make_empty(size);
  for (uint32_t i = list.head; i != NO_ITEM; i = links[i].next) put_in_table(table, links[i].node);
  nodes_[node].list_table = true;
}

bool TNodeStore::listed(uint32_t node, uint32_t target) {
  uint32_t first = first_list_[target];
  if (first != MANY_LISTS) return first == node;
  if (nodes_[node].list_table) return in_table(node, target);
  uint32_t length;
  bool found = walk_list(node, target, length);
  // A list that was walked this far is searched through a table from now on.
  if (length >= SHORT_LIST) run_operation("add_link", [&] { make_table(node); });
  return found;
}

void TNodeStore::note_in_list(uint32_t node, uint32_t target) {
  uint32_t& first = first_list_[target];
  first = first == NO_NODE ? node : MANY_LISTS;
  if (!nodes_[node].list_table) return;
  TPlaceIndex& table = list_tables_.find(node)->second;
  if (!table.has_room()) {
    make_table(node);  // bigger, from the list, which already holds target
    return;
  }
  put_in_table(table, target);
}

bool TNodeStore::has_link(uint32_t node, uint32_t target) const {
  return load_indexes_ && in_list(node, target);
}

bool TNodeStore::add_link(uint32_t link, uint32_t routed, bool from_route_file) {
  // Addresses with "All" are never direct links.
  if (link == root && nodes_[routed].wildcard) return false;
  // Under strict links a route file line of the main address only checks its links.
  if (link == root && from_route_file && rules_.strict_links) {
    if (!listed(root, routed)) {
      rules_.console->out << "  Link with " << nodes_[routed].address.to_text()
                          << " not defined in tansel.cfg\n";
    }
    return false;
  }
  if (nodes_[link].nothub_mark) return false;
  if (listed(link, routed)) {
    ++dupe_links;
    return false;
  }
  run_operation("add_link", [&] {
    if (nodes_[link].link_list.empty()) link_holders_.push_back(link);
    links.append(nodes_[link].link_list, routed);
    note_in_list(link, routed);
  });
  ++link_count;
  return true;
}

void TNodeStore::clear_link_lists() {
  for (uint32_t holder : link_holders_) nodes_[holder].link_list = TNodeList{};
}

void TNodeStore::drop_load_indexes() {
  std::vector<TNetGroup>().swap(groups_);
  group_index_.release();
  last_group_ = NO_NODE;
  group_slot_total_ = 0;
  first_list_.release();
  for (const auto& [node, table] : list_tables_) nodes_[node].list_table = false;
  std::unordered_map<uint32_t, TPlaceIndex>().swap(list_tables_);
  load_indexes_ = false;
}
