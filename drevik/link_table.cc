// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t SMALLEST_INDEX = 8;  // slots; room for a pointer, which a free block holds
constexpr uint32_t LARGEST_FIRST_INDEX = 1024;
constexpr uint32_t INDEX_BLOCK_SIZE = uint32_t{1} << 19;  // slots of a big block: 2 MiB

// The first slot for a hash in an index of mask + 1 slots (a power of two).
uint32_t first_slot(uint64_t hash, uint32_t mask) {
  return static_cast<uint32_t>(hash >> (64 - std::countr_zero(mask + 1)));
}

}  // namespace

size_t TLinkTable::TRouteHash::operator()(const TRoute& route) const {
  uint64_t halves[2];
  static_assert(sizeof halves == sizeof route);
  std::memcpy(halves, &route, sizeof halves);
  return static_cast<size_t>(key_hash(halves[0]) ^ (halves[1] * 0xC2B2AE3D27D4EB4Full));
}

TRouteKey TLinkTable::key_of_kept(const TRoute& route) {
  if (auto it = kept_keys_.find(route); it != kept_keys_.end()) return it->second;
  const TRouteKey key = KEY_OF_KEPT_ROUTE | kept_routes_.size();
  kept_routes_.push_back(route);
  try {
    kept_keys_.emplace(route, key);
  } catch (...) {
    kept_routes_.pop_back();
    throw;
  }
  return key;
}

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
    size_t i = first_slot(key_hash(entries_[entry].link), static_cast<uint32_t>(mask));
    while (slots[i] != NONE) i = (i + 1) & mask;
    slots[i] = entry;
  }
  link_slots_.swap(slots);
}

size_t TLinkTable::find_link(TRouteKey key) {
  if (last_link_ < entries_.size() && entries_[last_link_].link == key) {
    return last_link_;
  }
  if ((entries_.size() + 1) * 2 > link_slots_.size()) grow_link_index();
  const size_t mask = link_slots_.size() - 1;
  for (size_t i = first_slot(key_hash(key), static_cast<uint32_t>(mask));; i = (i + 1) & mask) {
    const uint32_t entry = link_slots_[i];
    if (entry == NONE) {
      // Links tend to route alike: a new entry's index starts at the size that the
      // addresses of the entry made last would need, so that it seldom has to grow.
      if (!entries_.empty()) {
        first_index_size_ = std::clamp(std::bit_ceil(2 * entries_.back().address_count + 2),
                                       SMALLEST_INDEX, LARGEST_FIRST_INDEX);
      }
      const uint32_t added = static_cast<uint32_t>(entries_.size());
      entries_.push_back(T_link{key, {NONE, nullptr}, {NONE, nullptr}, nullptr, 0, 0, 0, 0});
      link_slots_[i] = added;
      return last_link_ = added;
    }
    if (entries_[entry].link == key) return last_link_ = entry;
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
      char* big =
          allocate_big_block(size_t{slots} * sizeof(uint32_t), !index_owners_.empty(), owner);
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

void TLinkTable::add_first_route(T_link& entry, TRouteKey key) {
  grow_index(entry);
  *find_slot(entry, key) = add_first_route_at(entry, key);
}

void TLinkTable::grow_index(T_link& entry) {
  const uint32_t old_size = entry.index_mask == 0 ? 0 : entry.index_mask + 1;
  const uint32_t size = old_size == 0 ? first_index_size_ : old_size * 2;
  uint32_t* slots = take_block(size);
  const uint32_t mask = size - 1;
  for (uint32_t k = 0; k < old_size; ++k) {
    const uint32_t address = entry.index[k];
    if (address == NONE) continue;
    uint32_t i = first_slot(key_hash(old_routes_[address].address), mask);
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

bool TLinkTable::remove_old_route(size_t entry, const TAddress& routed) {
  return cancel(entries_[entry], key_of(routed));
}

void TLinkTable::add_route(const TAddress& link, TSide side, const TAddress& routed) {
  add_route_at(find_link(link), side, routed);
}
