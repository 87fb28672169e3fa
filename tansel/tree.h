// SPDX-License-Identifier: MIT
// The routing tree: a breadth-first walk from the root attaches every reachable node once,
// below the node that reached it first; an alias goes directly below its source, and an
// address whose node is "All" pulls in the nodes of its zone and net. The reduction then
// leaves, for each child of the root, one list of everything reached through it.
//
// Nothing here recurses: alias chains, the walk and the flattening are loops, so trees of
// any depth are handled. Levels are exact 32-bit numbers.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "node_store.h"

struct TAttachment {
  uint32_t parent;
  uint32_t child;
};

class TTree {
 public:
  explicit TTree(TNodeStore& store) : store_(store) {}

  // The root attached to itself and both passes; the downlink lists are then complete.
  void build();

  // Every attachment in the order made, the root's own first; read from the downlink
  // lists, so only until the reduction consumes them. A downlink item that no attachment
  // made reads as NO_NODE below NO_NODE.
  std::vector<TAttachment> attachments() const;
  uint32_t used_links = 0;  // attachments made, the root's own included
  uint32_t used_nodes = 0;  // nodes marked used
  int32_t max_level = 0;    // largest level passed to expand_node

 private:
  // The steps of build, in their order.
  // Attaches child below parent (appends it to the parent's downlink list; the root's
  // own attachment to itself is counted only); the child's distance becomes level.
  void addItem(uint32_t parent, uint32_t child, int32_t level);
  // Attaches the node's unattached link targets at level, then its alias (and the
  // alias's own, at one level more each) when not yet attached.
  void expand_node(uint32_t node, int32_t level);
  void first_expansion_pass();
  void second_expansion_pass();

  // The child of the attachment numbered at (0: the root's own). The downlink items are
  // made one per attachment, in order, so they serve as the walk's queue.
  uint32_t attached(uint32_t at) const {
    return at == 0 ? TNodeStore::root : store_.downlinks[first_item_ + at - 1].node;
  }
  void expand_wildcard(uint32_t node, int32_t level);
  void build_net_index();

  TNodeStore& store_;
  uint32_t first_item_ = 0;  // the downlink item of the first attachment below the root
  // The attachments of the first pass: their number, and the wildcards among them.
  uint32_t first_pass_end_ = 0;
  std::vector<uint32_t> first_pass_wildcards_;
  // Nodes grouped by zone and net, each group in creation order: the nodes an address
  // with node "All" pulls in.
  std::vector<uint32_t> net_members_;
  std::vector<uint32_t> net_start_;  // group g is net_members_[net_start_[g], net_start_[g+1])
  std::unordered_map<uint64_t, uint32_t> net_groups_;  // zone and net: the group
  std::vector<bool> group_walked_;  // per group: pulled in by an earlier "All" node
};

// Moves every descendant of each child of the root into that child's downlink list (in
// breadth-first order), then rebuilds every link list from the downlink lists; with
// minimize on, an address covered by a wildcard entry of its zone and net is left out.
void reduce_tree(TNodeStore& store, bool minimize);

// Moves every descendant of top into top's downlink list, level by level.
void flatten_subtree(TNodeStore& store, uint32_t top);

// Refills the node's link list from its downlink list, which becomes empty.
void rebuild_links(TNodeStore& store, uint32_t node, bool minimize);
