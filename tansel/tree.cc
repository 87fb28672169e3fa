// SPDX-License-Identifier: MIT
// Tree building (both expansion passes), downlinks and the reduction.
#include "tree.h"

#include <algorithm>
#include <unordered_map>

namespace {

uint64_t net_key(const TAddress& address) { return number_pair_key(address.zone, address.net); }

}  // namespace

void TTree::addItem(uint32_t parent, uint32_t child, int32_t level) {
  if (used_links > 0) store_[parent].add_downlink(store_.downlinks, child);
  store_[child].distance = level;
  ++used_links;
}

std::vector<TAttachment> TTree::attachments() const {
  // The root's own, then one per downlink item, in the order of the items: they are made
  // one per attachment below the root. Sized by the items found, not by used_links, so
  // that the two can be held against each other.
  std::vector<TAttachment> made{TAttachment{TNodeStore::root, TNodeStore::root}};
  for (uint32_t n = 0; n < store_.size(); ++n) {
    for (uint32_t item = store_[n].downlink_list.head; item != NO_ITEM;
         item = store_.downlinks[item].next) {
      const size_t at = size_t{item} - first_item_ + 1;
      if (made.size() <= at) made.resize(at + 1, TAttachment{NO_NODE, NO_NODE});
      made[at] = TAttachment{n, store_.downlinks[item].node};
    }
  }
  return made;
}

void TTree::expand_node(uint32_t node, int32_t level) {
  // An alias is expanded at once, ahead of the queue; a chain of aliases is a loop here.
  while (true) {
    T_node& x = store_[node];
    if (!x.used) {
      x.used = true;
      ++used_nodes;
    }
    for (uint32_t item = x.link_list.head; item != NO_ITEM; item = store_.links[item].next) {
      uint32_t target = store_.links[item].node;
      if (!store_[target].used) {
        store_[target].used = true;
        ++used_nodes;
        addItem(node, target, level);
      }
    }
    x.link_list = TNodeList{};
    if (level > max_level) max_level = level;
    uint32_t alias = store_.alias(node);
    if (alias == NO_NODE || store_[alias].used) return;
    addItem(node, alias, level);
    node = alias;
    ++level;
  }
}

void TTree::first_expansion_pass() {
  for (uint32_t at = 0; at < used_links; ++at) {
    uint32_t child = attached(at);
    const T_node& x = store_[child];
    if (x.wildcard) {
      run_operation("TTree::addItem", [&] { first_pass_wildcards_.push_back(child); });
    }
    expand_node(child, x.distance + 1);
  }
  first_pass_end_ = used_links;
}

void TTree::build_net_index() {
  run_operation("TTree::addItem", [&] {
    // Nodes of one net are mostly made one after another: the last group is kept.
    std::vector<uint32_t> counts;
    auto group_of = [&, last_key = uint64_t{0}, last_group = NO_NODE](uint32_t n) mutable {
      uint64_t key = net_key(store_[n].address);
      if (last_group == NO_NODE || key != last_key) {
        auto [it, added] = net_groups_.try_emplace(key, static_cast<uint32_t>(counts.size()));
        if (added) counts.push_back(0);
        last_key = key;
        last_group = it->second;
      }
      return last_group;
    };
    for (uint32_t n = 0; n < store_.size(); ++n) ++counts[group_of(n)];
    net_start_.assign(counts.size() + 1, 0);
    group_walked_.assign(counts.size(), false);
    for (size_t g = 0; g < counts.size(); ++g) net_start_[g + 1] = net_start_[g] + counts[g];
    std::vector<uint32_t> fill(net_start_.begin(), net_start_.end() - 1);
    net_members_.resize(store_.size());
    for (uint32_t n = 0; n < store_.size(); ++n) net_members_[fill[group_of(n)]++] = n;
  });
}

void TTree::expand_wildcard(uint32_t node, int32_t level) {
  if (!store_[node].wildcard) {
    expand_node(node, level);
    return;
  }
  // Only a node of "All" pulls nodes in; a point wildcard is left as it is.
  if (store_[node].address.node != ALL_NUMBER) return;
  if (net_start_.empty()) build_net_index();
  uint32_t group = net_groups_.find(net_key(store_[node].address))->second;
  if (group_walked_[group]) {
    // Every node of the group is attached and expanded already, its alias too: walking
    // it again would only raise max_level to this level.
    if (level > max_level) max_level = level;
    return;
  }
  group_walked_[group] = true;
  for (uint32_t i = net_start_[group]; i < net_start_[group + 1]; ++i) {
    uint32_t member = net_members_[i];
    if (!store_[member].used) addItem(node, member, level);
    expand_node(member, level);
  }
}

void TTree::second_expansion_pass() {
  // A node that the first pass expanded has nothing left to expand, unless it is a
  // wildcard: of the first pass's attachments only those are walked again.
  for (uint32_t child : first_pass_wildcards_) {
    expand_wildcard(child, store_[child].distance + 1);
  }
  for (uint32_t at = first_pass_end_; at < used_links; ++at) {
    uint32_t child = attached(at);
    expand_wildcard(child, store_[child].distance + 1);
  }
}

void TTree::build() {
  first_item_ = store_.downlinks.size();
  addItem(TNodeStore::root, TNodeStore::root, 0);
  first_expansion_pass();
  second_expansion_pass();
}

void flatten_subtree(TNodeStore& store, uint32_t top) {
  // Walks top's list while it grows: each descendant's children move to its tail and are
  // reached later in the same walk.
  for (uint32_t item = store[top].downlink_list.head; item != NO_ITEM;
       item = store.downlinks[item].next) {
    uint32_t node = store.downlinks[item].node;
    if (node != top) store.downlinks.splice(store[top].downlink_list, store[node].downlink_list);
  }
}

void rebuild_links(TNodeStore& store, uint32_t node, bool minimize) {
  T_node& x = store[node];
  x.link_list = TNodeList{};
  if (x.downlink_list.empty()) return;
  std::vector<uint64_t> covered;  // zone and net of the wildcard entries, sorted
  for (uint32_t item = x.downlink_list.head; item != NO_ITEM; item = store.downlinks[item].next) {
    uint32_t child = store.downlinks[item].node;
    if (!store[child].wildcard) continue;
    x.add_link(store.links, child);
    if (minimize) {
      run_operation("T_node::add_link", [&] { covered.push_back(net_key(store[child].address)); });
    }
  }
  std::sort(covered.begin(), covered.end());
  // The systems of one net mostly follow each other: the last answer is kept.
  uint64_t last_key = 0;
  bool last_covered = false;
  bool have_last = false;
  for (uint32_t item = x.downlink_list.head; item != NO_ITEM; item = store.downlinks[item].next) {
    uint32_t child = store.downlinks[item].node;
    if (store[child].wildcard) continue;
    if (!covered.empty()) {
      uint64_t key = net_key(store[child].address);
      if (!have_last || key != last_key) {
        last_key = key;
        last_covered = std::binary_search(covered.begin(), covered.end(), key);
        have_last = true;
      }
      if (last_covered) continue;
    }
    x.add_link(store.links, child);
  }
  x.downlink_list = TNodeList{};
}

void reduce_tree(TNodeStore& store, bool minimize) {
  // After the flattening only the root and its children hold downlinks; every other
  // node's list becomes empty, and only a node that ever took a link can hold one.
  std::vector<uint32_t> tops;
  run_operation("T_node::add_link", [&] {
    for (uint32_t item = store[TNodeStore::root].downlink_list.head; item != NO_ITEM;
         item = store.downlinks[item].next) {
      tops.push_back(store.downlinks[item].node);
    }
  });
  for (uint32_t top : tops) flatten_subtree(store, top);
  store.clear_link_lists();
  rebuild_links(store, TNodeStore::root, minimize);
  for (uint32_t top : tops) rebuild_links(store, top, minimize);
}
