// Link table lookups: hash indexes that give the same answers as front-to-back scans.
#include "link_table.h"

#include <algorithm>
#include <bit>

#include "hash_mix.h"

namespace {

constexpr uint32_t FIRST_INDEX_SIZE = 8;

TRoute pack(const TAddress& address) {
  return TRoute{address.zone, address.net, address.node, address.domain};
}

uint64_t route_hash(const TRoute& route) {
  uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(route.zone)) << 32 |
                  static_cast<uint32_t>(route.net);
  uint64_t low = static_cast<uint64_t>(static_cast<uint32_t>(route.node)) << 32 | route.domain;
  return hash_mix(high * 0x9E3779B97F4A7C15ull ^ low);
}

}  // namespace

TLinkTable::TLinkTable() { std::fill(std::begin(free_blocks_), std::end(free_blocks_), NONE); }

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
    size_t i = route_hash(entries_[entry].link) & mask;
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
  for (size_t i = route_hash(key) & mask;; i = (i + 1) & mask) {
    const uint32_t entry = link_slots_[i];
    if (entry == NONE) {
      const uint32_t added = static_cast<uint32_t>(entries_.size());
      entries_.push_back(T_link{key, {NONE, NONE}, {NONE, NONE}, 0, 0, 0, 0});
      link_slots_[i] = added;
      return last_link_ = added;
    }
    if (same_route(entries_[entry].link, key)) return last_link_ = entry;
  }
}

uint32_t* TLinkTable::find_slot(const T_link& entry, const TRoute& route, uint64_t hash) {
  if (entry.index_mask == 0) return nullptr;
  uint32_t* slots = index_slots_.data() + entry.index_at;
  for (uint32_t i = static_cast<uint32_t>(hash) & entry.index_mask;;
       i = (i + 1) & entry.index_mask) {
    const uint32_t address = slots[i];
    if (address == NONE || same_route(old_addresses_[address].address, route)) return &slots[i];
  }
}

uint32_t TLinkTable::take_block(uint32_t size) {
  uint32_t& free_block = free_blocks_[std::countr_zero(size)];
  if (free_block != NONE) {
    const uint32_t at = free_block;
    free_block = index_slots_[at];
    std::fill_n(index_slots_.begin() + at, size, NONE);
    return at;
  }
  const uint32_t at = static_cast<uint32_t>(index_slots_.size());
  index_slots_.resize(index_slots_.size() + size, NONE);
  return at;
}

void TLinkTable::grow_index(T_link& entry) {
  const uint32_t old_size = entry.index_mask == 0 ? 0 : entry.index_mask + 1;
  const uint32_t size = old_size == 0 ? FIRST_INDEX_SIZE : old_size * 2;
  const uint32_t at = take_block(size);
  const uint32_t mask = size - 1;
  for (uint32_t k = 0; k < old_size; ++k) {
    const uint32_t address = index_slots_[entry.index_at + k];
    if (address == NONE) continue;
    uint32_t i = static_cast<uint32_t>(route_hash(old_addresses_[address].address)) & mask;
    while (index_slots_[at + i] != NONE) i = (i + 1) & mask;
    index_slots_[at + i] = address;
  }
  if (old_size != 0) {
    // The outgrown block goes to the free blocks of its size, for the next entry.
    uint32_t& free_block = free_blocks_[std::countr_zero(old_size)];
    index_slots_[entry.index_at] = free_block;
    free_block = entry.index_at;
  }
  entry.index_at = at;
  entry.index_mask = mask;
}

void TLinkTable::append_place(TRunList& list, uint32_t place) {
  if (list.last != NONE) {
    TRun& run = runs_[list.last];
    if (run.start + run.count == place) {
      ++run.count;
      return;
    }
  }
  const uint32_t added = static_cast<uint32_t>(runs_.size());
  runs_.push_back(TRun{place, 1, NONE});
  if (list.last == NONE) {
    list.first = added;
  } else {
    runs_[list.last].next = added;
  }
  list.last = added;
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
    address = static_cast<uint32_t>(old_addresses_.size());
    old_addresses_.push_back(TOldAddress{route, 0, 0});
    *slot = address;
    ++entry.address_count;
    rank = 1;
  }
  const uint32_t place = static_cast<uint32_t>(old_routes_.size());
  old_routes_.push_back(TOldRoute{address, rank});
  append_place(entry.old_routes, place);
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
  const uint32_t place = static_cast<uint32_t>(new_routes_.size());
  new_routes_.push_back(pack(routed));
  append_place(entry.new_routes, place);
}
