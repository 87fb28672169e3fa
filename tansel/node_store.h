// The node store: one T_node per distinct address met in the configuration and the route
// files, kept in creation order, with the link lists that loading fills.
//
// Nodes are held in fixed blocks and named by their index, so the index order is the
// creation order. Link and downlink lists are singly linked chains of items in shared
// pools (append at the tail and splice in constant time); items are never freed, a
// consumed list simply forgets its chain. find_node and the duplicate test of add_link
// use hash indexes instead of walking the store or a list; they give the same answers.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "address.h"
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
  // Room for more items without moving the pool (pages are only touched when used).
  void reserve_more(size_t count) { items_.reserve(items_.size() + count); }

 private:
  std::vector<TListItem> items_;
};

struct T_node {
  // The fields the tree walks touch come first, the address last.
  bool used = false;            // attached to the tree
  bool nothub_mark = false;     // set by "nothub": add_link adds nothing to this node
  bool wildcard = false;        // the address has "All" in a part (set when the node is made)
  uint32_t aka_node = NO_NODE;  // attached directly below this node in the tree
  int32_t distance = 255;       // level at which the node was attached; exact at any depth
  TNodeList link_list;          // routed through this node; after the reduction: written for it
  TNodeList downlink_list;      // children in the tree
  TAddress address;

  // Appends target to link_list (no rules; used when the lists are rebuilt).
  void add_link(TItemPool& pool, uint32_t target);
  void add_downlink(TItemPool& pool, uint32_t child);
};

// Nodes in fixed blocks: growing the store moves and copies no node.
class TNodeBlocks {
 public:
  T_node& operator[](uint32_t node) { return blocks_[node >> BLOCK_BITS][node & BLOCK_MASK]; }
  const T_node& operator[](uint32_t node) const {
    return blocks_[node >> BLOCK_BITS][node & BLOCK_MASK];
  }
  size_t size() const { return size_; }
  // A new node at the end; throws std::bad_alloc when no block can be had.
  T_node& emplace_back() {
    if ((size_ & BLOCK_MASK) == 0) blocks_.push_back(std::make_unique<T_node[]>(BLOCK_MASK + 1));
    T_node& node = (*this)[static_cast<uint32_t>(size_)];
    ++size_;
    return node;
  }

 private:
  static constexpr uint32_t BLOCK_BITS = 14;
  static constexpr uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;
  std::vector<std::unique_ptr<T_node[]>> blocks_;
  size_t size_ = 0;
};

// What add_link needs to know of the configuration and the console.
struct TLinkRules {
  bool bidir_links = false;
  bool strict_links = false;
  std::ostream* out = nullptr;  // where the strict-links warning goes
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
  // systems of one net together, so the table in use stays small and close at hand.
  struct TNodeSlot {
    int32_t node;
    int32_t point;
    uint32_t index;  // NO_NODE: empty
  };
  struct TNetGroup {
    int32_t zone;
    int32_t net;
    TDomain domain;
    uint32_t count = 0;
    std::vector<TNodeSlot> slots;
  };
  uint32_t find_group(const TAddress& address);
  static void grow_group(TNetGroup& group);

  // The duplicate test of add_link: a short list is searched, a long one has its own
  // table of the nodes it holds.
  bool in_list(uint32_t node, uint32_t target) const;
  void note_in_list(uint32_t node, uint32_t target);

  const TLinkRules& rules_;
  TNodeBlocks nodes_;
  std::vector<TNetGroup> groups_;
  std::vector<uint32_t> group_slots_;  // open addressing over groups_, NO_NODE: empty
  uint32_t last_group_ = NO_NODE;      // the group of the address looked up last
  std::vector<uint32_t> list_length_;  // per node: items in its link list while loading
  std::vector<uint32_t> list_table_;   // per node: its table in list_tables_, or NO_ITEM
  std::vector<std::vector<uint32_t>> list_tables_;
};
