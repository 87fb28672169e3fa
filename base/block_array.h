// SPDX-License-Identifier: MIT
// An array of plain records that grows in big blocks: an append never moves the records
// of a full block, so the array grows without copying all that it holds and without
// holding the old and the new storage both, and memory follows the count.
//
// Only the first block starts small (64 records) and doubles, its records copied each
// time, until it has the size of the others, so that a small input takes little memory
// and address space; records of the first block move while it grows. An array can start
// at full size instead, which copies nothing and leaves no outgrown blocks behind. Every later
// block is a big block (on a 2 MiB boundary and offered for huge pages, see big_block.h): the
// arrays of a large run grow to tens of megabytes, and touching that much fresh memory one small
// page at a time costs a good part of a run. A table told that it will grow large has its first
// block at full size, in huge pages too. Places are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "big_block.h"

// Throws std::bad_alloc when a block cannot be had, std::length_error when the places
// run out.
template <class T>
class TBlockArray {
  static_assert(std::is_trivially_copyable_v<T>, "a growing first block copies its records");
  static_assert(std::is_trivially_destructible_v<T>, "blocks are freed without destructors");

 public:
  // Records per block: a power of two, 2 MiB of them or more.
  static constexpr unsigned BLOCK_BITS = [] {
    unsigned bits = 0;
    while ((sizeof(T) << bits) < BIG_BLOCK_ALIGN) ++bits;
    return bits;
  }();
  static constexpr uint32_t BLOCK_MASK = (uint32_t{1} << BLOCK_BITS) - 1;

  uint32_t size() const { return size_; }
  // The first block at its full size, and in huge pages: for a table that will grow
  // past it. Only before the first append.
  void expect_growth() { huge_from_start_ = full_from_start_ = true; }
  // The first block at its full size from the start, in ordinary pages: no record is
  // ever copied, and the memory of a block is taken up only as it is written, so a small
  // input still costs little (but the block's address space is taken at once). Only
  // before the first append.
  void start_at_full_size() { full_from_start_ = true; }

  T& operator[](uint32_t place) { return blocks_[place >> BLOCK_BITS][place & BLOCK_MASK]; }
  const T& operator[](uint32_t place) const {
    return blocks_[place >> BLOCK_BITS][place & BLOCK_MASK];
  }

  // The records in order, for a range for loop.
  class TConstIterator {
   public:
    TConstIterator(const TBlockArray& array, uint32_t place) : array_(array), place_(place) {}
    const T& operator*() const { return array_[place_]; }
    TConstIterator& operator++() {
      ++place_;
      return *this;
    }
    bool operator!=(const TConstIterator& other) const { return place_ != other.place_; }

   private:
    const TBlockArray& array_;
    uint32_t place_;
  };
  TConstIterator begin() const { return TConstIterator(*this, 0); }
  TConstIterator end() const { return TConstIterator(*this, size_); }

  // Appends a record; returns its place.
  uint32_t push_back(const T& record) {
    if (next_ == block_end_) add_room();
    *next_++ = record;
    return size_++;
  }

  // Appends a record made by T's default constructor; returns it.
  T& emplace_back() {
    if (next_ == block_end_) add_room();
    T* made = new (next_++) T();
    ++size_;
    return *made;
  }

  // Back to empty, every block given back.
  void release() {
    std::vector<std::unique_ptr<char[]>>().swap(owners_);
    std::vector<T*>().swap(blocks_);
    next_ = block_end_ = nullptr;
    size_ = 0;
    first_size_ = 0;
  }

 private:
  static constexpr size_t BLOCK_SIZE = size_t{1} << BLOCK_BITS;
  static constexpr size_t FIRST_SIZE = 64;

  // Room for one more record, or a failure that leaves the array as it was.
  void add_room() {
    if (!blocks_.empty() && first_size_ < BLOCK_SIZE) {
      grow_first_block();
      return;
    }
    // The last block of the 32-bit places is never begun: a size counts them all.
    if (size_ > UINT32_MAX - BLOCK_SIZE) throw std::length_error("block array full");
    owners_.reserve(owners_.size() + 1);
    blocks_.reserve(blocks_.size() + 1);
    std::unique_ptr<char[]> owner;
    T* block;
    if (blocks_.empty()) {
      first_size_ = full_from_start_ ? BLOCK_SIZE : FIRST_SIZE;
      block = make_block(first_size_, huge_from_start_, owner);
    } else {
      block = make_block(BLOCK_SIZE, true, owner);
    }
    owners_.push_back(std::move(owner));
    blocks_.push_back(block);
    next_ = block;
    block_end_ = block + (blocks_.size() == 1 ? first_size_ : BLOCK_SIZE);
  }

  // The first block doubles; at full size it is a big block, in ordinary pages.
  void grow_first_block() {
    const size_t size = first_size_ * 2;
    std::unique_ptr<char[]> owner;
    T* block = make_block(size, false, owner);
    std::memcpy(static_cast<void*>(block), blocks_[0], first_size_ * sizeof(T));
    owners_[0] = std::move(owner);
    blocks_[0] = block;
    first_size_ = size;
    next_ = block + size_;
    block_end_ = block + size;
  }

  static T* make_block(size_t records, bool huge_pages, std::unique_ptr<char[]>& owner) {
    return reinterpret_cast<T*>(allocate_block(records * sizeof(T), huge_pages, owner));
  }

  std::vector<std::unique_ptr<char[]>> owners_;
  std::vector<T*> blocks_;
  T* next_ = nullptr;  // where the next record goes in the last block
  T* block_end_ = nullptr;
  uint32_t size_ = 0;
  size_t first_size_ = 0;  // the records the first block has room for
  bool huge_from_start_ = false;
  bool full_from_start_ = false;
};
