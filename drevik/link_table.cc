// SPDX-License-Identifier: MIT
// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t SMALLEST_INDEX = 8;  // slots: room for a pointer, which a free block holds
constexpr uint32_t LARGEST_FIRST_INDEX = 1024;
constexpr size_t INDEX_BLOCK_BYTES = size_t{1} << 21;  // a big block of indexes
constexpr uintmax_t LARGE_FILE = uintmax_t{2} << 20;

}  // namespace

size_t TLinkTable::TRouteHash::operator()(const TRoute& route) const {
  uint64_t halves[2];
  static_assert(sizeof halves == sizeof route);
  std::memcpy(halves, &route, sizeof halves);
  return static_cast<size_t>(hash_mix(halves[0]) ^ hash_mix(halves[1] + 1));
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

TAddress TLinkTable::address_of(const TRoute& route) {
  TAddress address;
  address.zone = route.zone;
  address.net = route.net;
  address.node = route.node;
  address.point = 0;
  address.domain = route.domain;
  return address;
}

void TLinkTable::grow_link_index() {
  link_index_.resize(link_index_.size() == 0 ? 64 : link_index_.size() * 2,
                     [this](uint32_t entry) { return hash_mix(entries_[entry].link); });
}

void TLinkTable::expect_old_file(uintmax_t bytes) {
  // A file of some megabytes holds hundreds of thousands of routings: its records fill
  // more than a block, and so do the indexes and the entries of its links.
  if (bytes < LARGE_FILE) return;
  old_routes_.expect_growth();
  entries_.expect_growth();
  huge_indexes_ = true;
}

size_t TLinkTable::find_link(TRouteKey key) {
  if (last_link_ < entries_.size() && entries_[static_cast<uint32_t>(last_link_)].link == key) {
    return last_link_;
  }
  if (!link_index_.has_room()) grow_link_index();
  uint32_t& slot =
      link_index_.find(hash_mix(key), [&](uint32_t entry) { return entries_[entry].link == key; });
  if (slot != TPlaceIndex::EMPTY) return last_link_ = slot;
  // Links tend to route alike: a new entry's index starts at the size that the addresses
  // of the entry made last would need, so that it seldom has to grow.
  if (entries_.size() != 0) {
    const T_link& made_last = entries_[entries_.size() - 1];
    first_index_size_ = std::clamp(std::bit_ceil(2 * made_last.address_count + 2), SMALLEST_INDEX,
                                   LARGEST_FIRST_INDEX);
  }
  const uint32_t added =
      entries_.push_back(T_link{key, {NONE, NONE}, {NONE, NONE}, nullptr, 0, 0, 0, false, 0, 0});
  link_index_.put(slot, added);
  return last_link_ = added;
}

char* TLinkTable::take_block(size_t bytes) {
  char*& free_block = free_blocks_[std::countr_zero(bytes)];
  char* block = free_block;
  if (block) {
    std::memcpy(&free_block, block, sizeof free_block);  // the next free block of the size
  } else {
    if (bytes > index_free_size_) {
      // What is left of the last block stays unused; never written, it costs no memory
      // in ordinary pages. An index larger than a block gets a block of its own.
      const size_t size = std::max(bytes, huge_indexes_ ? INDEX_BLOCK_BYTES : next_index_block_);
      index_owners_.reserve(index_owners_.size() + 1);
      std::unique_ptr<char[]> owner;
      index_free_ = allocate_block(size, true, owner);
      index_owners_.push_back(std::move(owner));
      index_free_size_ = size;
      next_index_block_ = std::min(next_index_block_ * 2, INDEX_BLOCK_BYTES);
    }
    block = index_free_;
    index_free_ += bytes;
    index_free_size_ -= bytes;
  }
  std::memset(block, 0xFF, bytes);  // every slot empty
  return block;
}

void TLinkTable::add_first_route(T_link& entry, TRouteKey key) {
  const uint32_t place = old_routes_.size();  // where the routing goes
  if (entry.index_mask == 0) {
    entry.index_base = place;
    rebuild_index(entry, first_index_size_, false);
  } else {
    const uint32_t size = entry.index_mask + 1;
    const bool full = (entry.address_count + 1) * 2 > size;
    rebuild_index(entry, full ? size * 2 : size,
                  entry.wide_index || place - entry.index_base >= NARROW_LIMIT);
  }
  uint32_t at;
  find_first(entry, key, at);
  set_slot(entry, at, add_first_route_at(entry, key));
}

void TLinkTable::rebuild_index(T_link& entry, uint32_t size, bool wide) {
  T_link made = entry;
  made.index = take_block(size_t{size} * (wide ? sizeof(uint32_t) : sizeof(uint16_t)));
  made.index_mask = size - 1;
  made.index_shift = static_cast<uint32_t>(64 - std::countr_zero(size));
  made.wide_index = wide;
  if (wide) made.index_base = 0;
  const uint32_t old_size = entry.index_mask == 0 ? 0 : entry.index_mask + 1;
  for (uint32_t k = 0; k < old_size; ++k) {
    uint32_t place;
    if (entry.wide_index) {
      place = static_cast<const uint32_t*>(entry.index)[k];
      if (place == NONE) continue;
    } else {
      const uint16_t offset = static_cast<const uint16_t*>(entry.index)[k];
      if (offset == 0xFFFF) continue;
      place = entry.index_base + offset;
    }
    uint32_t at;
    find_first(made, old_routes_[place].address, at);
    set_slot(made, at, place);
  }
  if (old_size != 0) {
    // The outgrown block waits for the next index of its size.
    const size_t bytes =
        size_t{old_size} * (entry.wide_index ? sizeof(uint32_t) : sizeof(uint16_t));
    char*& free_block = free_blocks_[std::countr_zero(bytes)];
    std::memcpy(entry.index, &free_block, sizeof free_block);
    free_block = static_cast<char*>(entry.index);
  }
  entry = made;
}

void TLinkTable::add_run(TRunList& list, uint32_t place) {
  const uint32_t added = runs_.push_back(TRun{place, 1, NONE});
  if (list.last != NONE) {
    runs_[list.last].next = added;
  } else {
    list.first = added;
  }
  list.last = added;
}
