// The node store: one T_node per distinct address met in the configuration and the route
// files, kept in creation order, with the link lists that loading fills.
//
// Nodes are held in a vector and named by their index there, so the index order is the
// creation order. Link and downlink lists are singly linked chains of items in shared
// pools (append at the tail and splice in constant time); items are never freed, a
// consumed list simply forgets its chain. find_node and the duplicate test of add_link
// use hash indexes instead of walking the store or a list; they give the same answers.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "address.h"

constexpr uint32_t NO_NODE = UINT32_MAX;
constexpr uint32_t NO_ITEM = UINT32_MAX;

// Thrown by memory_failure; the run function writes the message and ends with 200.
struct TMemoryFailure {
  const char* operation;
};

// Reports that an allocation failed in the named operation and ends the run (exit 200).
[[noreturn]] void memory_failure(const char* operation);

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

 private:
  std::vector<TListItem> items_;
};

struct T_node {
  bool used = false;         // attached to the tree
  bool nothub_mark = false;  // set by "nothub": add_link adds nothing to this node
  uint32_t aka_node = NO_NODE;  // attached directly below this node in the tree
  TAddress address;
  int32_t distance = 255;  // level at which the node was attached; exact at any depth
  TNodeList link_list;      // routed through this node; after the reduction: written for it
  TNodeList downlink_list;  // children in the tree

  // Appends target to link_list (no rules; used when the lists are rebuilt).
  void add_link(TItemPool& pool, uint32_t target);
  void add_downlink(TItemPool& pool, uint32_t child);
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

  // The node of the address, made at the tail of the store when there is none.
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
  bool empty() const { return nodes_.empty(); }
  static constexpr uint32_t root = 0;  // the first node ever created

  TItemPool links;      // items of every link_list
  TItemPool downlinks;  // items of every downlink_list

  // Counters, 32 bits wide; printed as signed numbers.
  uint32_t node_count = 0;
  uint32_t link_count = 0;
  uint32_t dupe_links = 0;

 private:
  void grow_address_index();
  bool insert_pair(uint32_t link, uint32_t routed);  // false when already there
  void grow_pair_index();

  const TLinkRules& rules_;
  std::vector<T_node> nodes_;
  // Open addressing over node indexes, keyed by the full address (points included).
  std::vector<uint32_t> address_slots_;
  // Open addressing over (link node, routed node) pairs present in link lists.
  std::vector<uint64_t> pair_slots_;
  size_t pair_count_ = 0;
};
