// SPDX-License-Identifier: MIT
// The hash index of every table that looks records up by key: open addressing over the
// 32-bit places of records kept elsewhere, with one hash for every key.
//
// The index holds places only; the caller says whether the record at a place has the
// key. Slots are probed one after another from the first one the key's hash gives, and
// an index that grows is kept at most half full, so a probe meets an empty slot soon
// (one made for a known number of keys may be fuller). It gives the same answers as a
// front-to-back scan of the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The one hash of every index: the key multiplied by an odd constant (2^64 divided by the
// golden ratio), after its high half, multiplied by a second constant, was mixed into it.
// The top bits of the product depend on every bit of the key, and an index takes its
// first slot from the top bits, so nearby addresses and node numbers spread over the
// whole table. The product alone spreads a key that differs only in its high half (a node
// number over a point of 0) by the constant's low half, which in a small table piles such
// keys into few slots; the mixed-in high half gives it a whole constant of its own.
inline uint64_t hash_mix(uint64_t key) {
  return ((key >> 32) * 0xFF51AFD7ED558CCDull ^ key) * 0x9E3779B97F4A7C15ull;
}

// The first slot of a hash in a table of size slots (below 2^32): from the top 32 bits of
// the hash, scaled to the size.
inline size_t first_slot(uint64_t hash, size_t size) { return ((hash >> 32) * size) >> 32; }

class TPlaceIndex {
 public:
  static constexpr uint32_t EMPTY = UINT32_MAX;  // a slot without a place

  // The slot that holds the place whose record has the key (has_key(place) says so), or
  // the empty slot where that place would go. Valid until the index grows.
  template <class HasKey>
  uint32_t& find(uint64_t hash, HasKey has_key) {
    const size_t size = slots_.size();
    tag_ = tag_of(hash);
    for (size_t at = first_slot(hash, size);; at = at + 1 == size ? 0 : at + 1) {
      uint32_t& slot = slots_[at];
      if (slot == EMPTY || ((slot & ~place_mask_) == tag_ && has_key(slot & place_mask_))) {
        return slot;
      }
    }
  }
  template <class HasKey>
  uint32_t find(uint64_t hash, HasKey has_key) const {
    const size_t size = slots_.size();
    if (size == 0) return EMPTY;
    const uint32_t tag = tag_of(hash);
    for (size_t at = first_slot(hash, size);; at = at + 1 == size ? 0 : at + 1) {
      const uint32_t slot = slots_[at];
      if (slot == EMPTY) return EMPTY;
      if ((slot & ~place_mask_) == tag && has_key(slot & place_mask_)) return slot & place_mask_;
    }
  }
  // The place that a slot found by the index that is not const holds (not EMPTY).
  uint32_t place(uint32_t slot) const { return slot & place_mask_; }

  // Asks for the first slot of a hash ahead of its use: a pass that puts many keys into
  // an index larger than the processor's caches then waits for memory once for several
  // of them, not once for each.
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[first_slot(hash, slots_.size())]);
  }

  // Whether one more place keeps the index at most half full.
  bool has_room() const { return (size_t{count_} + 1) * 2 <= slots_.size(); }
  // Puts a place into the empty slot that the last find gave.
  void put(uint32_t& slot, uint32_t place) {
    slot = place | tag_;
    ++count_;
  }

  // The index anew with size slots (at least 1 more than the places held), every place
  // put back where hash_of(place) leads. May throw std::bad_alloc, the index unchanged
  // then.
  template <class HashOf>
  void resize(size_t size, HashOf hash_of) {
    std::vector<uint32_t> slots(size, EMPTY);
    for (uint32_t slot : slots_) {
      if (slot == EMPTY) continue;
      const uint64_t hash = hash_of(slot & place_mask_);
      size_t at = first_slot(hash, size);
      while (slots[at] != EMPTY) at = at + 1 == size ? 0 : at + 1;
      slots[at] = (slot & place_mask_) | tag_of(hash);
    }
    slots_.swap(slots);
  }

  // Empty, with size slots (at least 1). With tag_bits, each slot holds that many bits
  // of its key's hash beside the place, so that a probe past another key mostly needs no
  // look at that key's record; the places must then stay below 2^(32 - tag_bits) - 1.
  // May throw std::bad_alloc.
  void make_empty(size_t size, unsigned tag_bits = 0) {
    release();
    tag_bits_ = tag_bits;
    place_mask_ = tag_bits == 0 ? EMPTY : (uint32_t{1} << (32 - tag_bits)) - 1;
    resize(size, [](uint32_t) { return uint64_t{0}; });
  }

  // The slots (0 while the index was never sized) and the places held.
  size_t size() const { return slots_.size(); }
  uint32_t count() const { return count_; }

  // Back to no slots, the memory given back.
  void release() {
    std::vector<uint32_t>().swap(slots_);
    count_ = 0;
  }

 private:
  // The tag of a hash: the bits just below those that choose the first slot, in the bits
  // of a slot above the place.
  uint32_t tag_of(uint64_t hash) const {
    if (tag_bits_ == 0) return 0;
    return static_cast<uint32_t>(hash >> (32 - tag_bits_)) << (32 - tag_bits_);
  }

  std::vector<uint32_t> slots_;
  uint32_t count_ = 0;
  unsigned tag_bits_ = 0;
  uint32_t place_mask_ = EMPTY;  // the bits of a slot that hold the place
  uint32_t tag_ = 0;             // of the last key looked for
};
