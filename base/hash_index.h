// SPDX-License-Identifier: MIT
// The hash index of every table that looks records up by key: open addressing over the
// 32-bit places of records kept elsewhere, with one hash for every key.
//
// The index holds places only; the caller says whether the record at a place has the
// key. Slots are probed one after another from the first one the key's hash gives, and
// the index is kept at most half full, so a probe meets an empty slot soon. It gives the
// same answers as a front-to-back scan of the records.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The first slot of a hash in a table of 2^bits slots.
inline uint32_t first_slot(uint64_t hash, unsigned bits) {
  return bits == 0 ? 0 : static_cast<uint32_t>(hash >> (64 - bits));
}

class TPlaceIndex {
 public:
  static constexpr uint32_t EMPTY = UINT32_MAX;  // a slot without a place

  // The slot that holds the place whose record has the key (has_key(place) says so), or
  // the empty slot where that place would go. Valid until the index grows.
  template <class HasKey>
  uint32_t& find(uint64_t hash, HasKey has_key) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = first_slot(hash, bits_);; at = (at + 1) & mask) {
      uint32_t& slot = slots_[at];
      if (slot == EMPTY || has_key(slot)) return slot;
    }
  }
  template <class HasKey>
  uint32_t find(uint64_t hash, HasKey has_key) const {
    if (slots_.empty()) return EMPTY;
    const size_t mask = slots_.size() - 1;
    for (size_t at = first_slot(hash, bits_);; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == EMPTY || has_key(slot)) return slot;
    }
  }

  // Whether one more place keeps the index at most half full.
  bool has_room() const { return (size_t{count_} + 1) * 2 <= slots_.size(); }
  // Puts a place into the empty slot that find gave.
  void put(uint32_t& slot, uint32_t place) {
    slot = place;
    ++count_;
  }

  // The index anew with size slots (a power of two, at least 2), every place put back
  // where hash_of(place) leads. May throw std::bad_alloc, the index unchanged then.
  template <class HashOf>
  void resize(size_t size, HashOf hash_of) {
    std::vector<uint32_t> slots(size, EMPTY);
    unsigned bits = 0;
    while ((size_t{1} << bits) < size) ++bits;
    for (uint32_t place : slots_) {
      if (place == EMPTY) continue;
      size_t at = first_slot(hash_of(place), bits);
      while (slots[at] != EMPTY) at = (at + 1) & (size - 1);
      slots[at] = place;
    }
    slots_.swap(slots);
    bits_ = bits;
  }

  // Empty, with size slots (a power of two, at least 2). May throw std::bad_alloc.
  void make_empty(size_t size) {
    release();
    resize(size, [](uint32_t) { return uint64_t{0}; });
  }

  // The slots (0 while the index was never sized) and the places held.
  size_t size() const { return slots_.size(); }
  uint32_t count() const { return count_; }

  // Back to no slots, the memory given back.
  void release() {
    std::vector<uint32_t>().swap(slots_);
    bits_ = 0;
    count_ = 0;
  }

 private:
  std::vector<uint32_t> slots_;
  unsigned bits_ = 0;  // the slots are 2^bits_
  uint32_t count_ = 0;
};
