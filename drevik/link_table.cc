// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

#include <algorithm>
#include <bit>
#include <cstring>


namespace {

constexpr uint32_t FIRST_INDEX_SIZE = 8;  // slots; room for a pointer, which a free block holds
constexpr uint32_t INDEX_BLOCK_SIZE = uint32_t{1} << 19;  // slots of a big block: 2 MiB

TRoute pack(const TAddress& address) {
  return TRoute{address.zone, address.net, address.node, address.domain};
}

// Each half of the address multiplied by an odd constant: the top bits of a product
// depend on every bit of its factor, and an index takes its slot from the top bits.
uint64_t route_hash(const TRoute& route) {
  const uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(route.zone)) << 32 |
                        static_cast<uint32_t>(route.net);
  const uint64_t low = static_cast<uint64_t>(static_cast<uint32_t>(route.node)) << 32 | route.domain;
  return high * 0x9E3779B97F4A7C15ull ^ low * 0xC2B2AE3D27D4EB4Full;
}

// The first slot for a hash in an index of mask + 1 slots (a power of two).
uint32_t first_slot(uint64_t hash, uint32_t mask) {
  return static_cast<uint32_t>(hash >> (64 - std::countr_zero(mask + 1)));
}

}  // namespace

TAddress TLinkTable::address_of(const TRoute& route) const {
  TAddress address;
  address.zone = route.zone;
  address.net = route.net;
  address.node = route.node;
  address.point = 0;
  address.domain = route.domain;
  return address;
}

void TLinkTable::grow_link_index() {
  std::vector<uint32_t> slots(link_slots_.empty() ? 64 : link_slots_.size() * 2, NONE);
  const size_t mask = slots.size() - 1;
  for (uint32_t entry : link_slots_) {
    if (entry == NONE) continue;
    size_t i = first_slot(route_hash(entries_[entry].link), static_cast<uint32_t>(mask));
    while (slots[i] != NONE) i = (i + 1) & mask;
    slots[i] = entry;
  }
  link_slots_.swap(slots);
}

size_t TLinkTable::find_link(const TAddress& link) {
  const TRoute key = pack(link);
  if (last_link_ < entries_.size() && same_route(entries_[last_link_].link, key)) {
    return last_link_;
  }
  if ((entries_.size() + 1) * 2 > link_slots_.size()) grow_link_index();
  const size_t mask = link_slots_.size() - 1;
  for (size_t i = first_slot(route_hash(key), static_cast<uint32_t>(mask));; i = (i + 1) & mask) {
    const uint32_t entry = link_slots_[i];
    if (entry == NONE) {
      const uint32_t added = static_cast<uint32_t>(entries_.size());
      entries_.push_back(T_link{key, {NONE, nullptr}, {NONE, nullptr}, nullptr, 0, 0, 0, 0});
      link_slots_[i] = added;
      return last_link_ = added;
    }
    if (same_route(entries_[entry].link, key)) return last_link_ = entry;
  }
}

uint32_t* TLinkTable::find_slot(const T_link& entry, const TRoute& route, uint64_t hash) const {
  if (entry.index_mask == 0) return nullptr;
  for (uint32_t i = static_cast<uint32_t>(hash >> entry.index_shift);;
       i = (i + 1) & entry.index_mask) {
    const uint32_t address = entry.index[i];
    if (address == NONE || same_route(old_addresses_[address].address, route)) {
      return &entry.index[i];
    }
  }
}

uint32_t* TLinkTable::take_block(uint32_t size) {
  uint32_t*& free_block = free_blocks_[std::countr_zero(size)];
  uint32_t* block = free_block;
  if (block) {
    std::memcpy(&free_block, block, sizeof block);
  } else {
    if (size > index_free_size_) {
      // What is left of the last big block stays unused; never written, it costs no
      // memory. An index larger than a big block gets a block of its own.
      const uint32_t slots = std::max(size, INDEX_BLOCK_SIZE);
      index_owners_.reserve(index_owners_.size() + 1);
      std::unique_ptr<char[]> owner;
      char* big = allocate_big_block(size_t{slots} * sizeof(uint32_t), !index_owners_.empty(), owner);
      index_owners_.push_back(std::move(owner));
      index_free_ = reinterpret_cast<uint32_t*>(big);
      index_free_size_ = slots;
    }
    block = index_free_;
    index_free_ += size;
    index_free_size_ -= size;
  }
  std::fill_n(block, size, NONE);
  return block;
}

void TLinkTable::grow_index(T_link& entry) {
  const uint32_t old_size = entry.index_mask == 0 ? 0 : entry.index_mask + 1;
  const uint32_t size = old_size == 0 ? FIRST_INDEX_SIZE : old_size * 2;
  uint32_t* slots = take_block(size);
  const uint32_t mask = size - 1;
  for (uint32_t k = 0; k < old_size; ++k) {
    const uint32_t address = entry.index[k];
    if (address == NONE) continue;
    uint32_t i = first_slot(route_hash(old_addresses_[address].address), mask);
    while (slots[i] != NONE) i = (i + 1) & mask;
    slots[i] = address;
  }
  if (old_size != 0) {
    // The outgrown block waits for the next index of its size.
    uint32_t*& free_block = free_blocks_[std::countr_zero(old_size)];
    std::memcpy(entry.index, &free_block, sizeof free_block);
    free_block = entry.index;
  }
  entry.index = slots;
  entry.index_mask = mask;
  entry.index_shift = static_cast<uint32_t>(64 - std::countr_zero(mask + 1));
}

void TLinkTable::add_run(TRunList& list, uint32_t place) {
  const uint32_t added = runs_.push_back(TRun{place, 1, NONE});
  if (list.last) {
    list.last->next = added;
  } else {
    list.first = added;
  }
  list.last = &runs_[added];
}

void TLinkTable::add_old_route(T_link& entry, const TRoute& route) {
  const uint64_t hash = route_hash(route);
  uint32_t* slot = find_slot(entry, route, hash);
  uint32_t address;
  uint32_t rank;
  if (slot && *slot != NONE) {
    address = *slot;
    rank = old_addresses_[address].count + 1;
  } else {
    if ((entry.address_count + 1) * 2 > entry.index_mask + 1) {
      grow_index(entry);
      slot = find_slot(entry, route, hash);
    }
    address = old_addresses_.push_back(TOldAddress{route, 0, 0});
    *slot = address;
    ++entry.address_count;
    rank = 1;
  }
  append_place(entry.old_routes, old_routes_.push_back(TOldRoute{address, rank}));
  old_addresses_[address].count = rank;
  ++entry.old_left;
}

bool TLinkTable::remove_old_route(size_t index, const TAddress& routed) {
  T_link& entry = entries_[index];
  const TRoute route = pack(routed);
  const uint32_t* slot = find_slot(entry, route, route_hash(route));
  if (!slot || *slot == NONE) return false;
  TOldAddress& address = old_addresses_[*slot];
  if (address.cancelled == address.count) return false;
  ++address.cancelled;
  --entry.old_left;
  return true;
}

void TLinkTable::add_route(const TAddress& link, TSide side, const TAddress& routed) {
  add_route_at(find_link(link), side, routed);
}

void TLinkTable::add_route_at(size_t index, TSide side, const TAddress& routed) {
  T_link& entry = entries_[index];
  if (side == TSide::OLD_FILE) {
    add_old_route(entry, pack(routed));
    return;
  }
  if (remove_old_route(index, routed)) return;
  append_place(entry.new_routes, new_routes_.push_back(pack(routed)));
}
