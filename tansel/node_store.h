// SPDX-License-Identifier: MIT
// The node store: one T_node per distinct address met in the configuration and the route
// files, kept in creation order, with the link lists that loading fills.
//
// Nodes are held in fixed blocks and named by their index, so the index order is the
// creation order. Link and downlink lists are singly linked chains of items in shared
// pools (append at the tail and splice in constant time); items are never freed, a
// consumed list simply forgets its chain. find_node and the duplicate test of add_link
// use indexes instead of walking the store or a list; they give the same answers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "address.h"
#include "block_array.h"
#include "console.h"
#include "hash_index.h"
#include "memory_failure.h"

constexpr uint32_t NO_NODE = UINT32_MAX;
constexpr uint32_t NO_ITEM = UINT32_MAX;

// Two address numbers as one 64-bit key (zone and net, node and point), for the indexes.
inline uint64_t number_pair_key(int32_t high, int32_t low) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}

// A list of nodes: the head and tail of a chain of items in a TItemPool.
struct TNodeList {
  uint32_t head = NO_ITEM;
  uint32_t tail = NO_ITEM;
  bool empty() const { return head == NO_ITEM; }
};

struct TListItem {
  uint32_t node;
  uint32_t next;
};

// The items of many lists. Throws std::bad_alloc when it cannot grow.
class TItemPool {
 public:
  void append(TNodeList& list, uint32_t node);
  // Moves every item of from onto the tail of to; from becomes empty.
  void splice(TNodeList& to, TNodeList& from);
  const TListItem& operator[](uint32_t item) const { return items_[item]; }
  // Items are numbered in the order they were appended.
  uint32_t size() const { return static_cast<uint32_t>(items_.size()); }

 private:
  TBlockArray<TListItem> items_;
};

// 48 bytes: the fields the tree walks touch first, the address last. The rare alias is
// kept by the store (TNodeStore::alias), with only its mark here.
struct T_node {
  bool used : 1 = false;         // attached to the tree
  bool nothub_mark : 1 = false;  // set by "nothub": add_link adds nothing to this node
  bool wildcard : 1 = false;     // the address has "All" in a part (set when the node is made)
  bool has_alias : 1 = false;    // an "aka" line gave the node an alias
  bool list_table : 1 = false;   // the duplicate test keeps a table of the link list
  int32_t distance = 255;        // level at which the node was attached; exact at any depth
  TNodeList link_list;           // routed through this node; after the reduction: written for it
  TNodeList downlink_list;       // children in the tree
  TAddress address;

  // Appends target to link_list (no rules; used when the lists are rebuilt).
  void add_link(TItemPool& pool, uint32_t target);
  void add_downlink(TItemPool& pool, uint32_t child);
};

static_assert(sizeof(T_node) == 48, "the node record is kept at 48 bytes");

// What add_link needs to know of the configuration and the console.
struct TLinkRules {
  bool bidir_links = false;
  bool strict_links = false;
  TConsole* console = nullptr;  // the strict-links warning goes to its standard output
};

class TNodeStore {
 public:
  explicit TNodeStore(const TLinkRules& rules) : rules_(rules) {}

  // The node of the address, made at the tail of the store when there is none. Nodes are
  // looked up while the configuration and the route files are read, when points count,
  // so the index is keyed by the whole address: zone, net, node, point and domain. It is
  // not used after drop_load_indexes.
  uint32_t find_node(const TAddress& address);

  // Adds routed to the link list of link by the loading rules; true when an item was
  // added. from_route_file is off for "links" lines and on for route file lines.
  bool add_link(uint32_t link, uint32_t routed, bool from_route_file);

  // Whether the link list of node holds target (the same node).
  bool has_link(uint32_t node, uint32_t target) const;

  // The loading indexes are not needed once the tree is built from the lists.
  void drop_load_indexes();

  // Empties every link list (those that add_link ever filled).
  void clear_link_lists();

  // The node an "aka" line put directly below node in the tree, or NO_NODE.
  uint32_t alias(uint32_t node) const {
    return nodes_[node].has_alias ? aliases_.find(node)->second : NO_NODE;
  }
  void set_alias(uint32_t node, uint32_t alias);

  T_node& operator[](uint32_t node) { return nodes_[node]; }
  const T_node& operator[](uint32_t node) const { return nodes_[node]; }
  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }
  bool empty() const { return nodes_.size() == 0; }
  static constexpr uint32_t root = 0;  // the first node ever created

  TItemPool links;      // items of every link_list
  TItemPool downlinks;  // items of every downlink_list

  // Counters, 32 bits wide; printed as signed numbers.
  uint32_t node_count = 0;
  uint32_t link_count = 0;
  uint32_t dupe_links = 0;

 private:
  // The index of find_node, in two levels: the zone, net and domain of an address find
  // its group, and the group's own table finds node and point. Route files name the
  // systems of one net together, so the table in use stays small and close at hand. A
  // slot holds a node index; the node's own address is compared.
  struct TNetGroup {
    int32_t zone;
    int32_t net;
    TDomain domain;
    TPlaceIndex nodes;  // the group's nodes by node and point
  };
  uint32_t find_group(const TAddress& address);
  void grow_group(TNetGroup& group, size_t size);
  size_t first_table_size() const;

  // The duplicate test of add_link. Most nodes are routed by one link only, so each
  // node notes the first link whose list took it, or MANY_LISTS; only a node in several
  // lists has the link's list searched, a short list item by item, a long one through
  // its own table.
  static constexpr uint32_t MANY_LISTS = NO_NODE - 1;
  bool in_list(uint32_t node, uint32_t target) const;
  // The same for the loading rules; a long list that had to be walked gets its table.
  bool listed(uint32_t node, uint32_t target);
  // Walks the list of node; length becomes the number of items passed.
  bool walk_list(uint32_t node, uint32_t target, uint32_t& length) const;
  bool in_table(uint32_t node, uint32_t target) const;
  // A new table of the list of node, with room to grow.
  void make_table(uint32_t node);
  // Notes that target was appended to the list of node.
  void note_in_list(uint32_t node, uint32_t target);

  const TLinkRules& rules_;
  TBlockArray<T_node> nodes_;
  std::unordered_map<uint32_t, uint32_t> aliases_;
  std::vector<TNetGroup> groups_;
  TPlaceIndex group_index_;           // groups_ by zone, net and domain
  uint32_t last_group_ = NO_NODE;     // the group of the address looked up last
  size_t group_slot_total_ = 0;       // slots in all group tables
  TBlockArray<uint32_t> first_list_;  // per node: NO_NODE, its one list's link, MANY_LISTS
  std::unordered_map<uint32_t, TPlaceIndex> list_tables_;  // by link node: its list's nodes
  TBlockArray<uint32_t> link_holders_;                     // nodes whose link list add_link began
  bool load_indexes_ = true;
};
