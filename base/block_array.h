// SPDX-License-Identifier: MIT
// Arrays that grow in fixed blocks: growing one moves and copies nothing, an element
// keeps its place, and memory follows the count (no doubling with its copy and its
// twice-the-need peak).
//
// The store's big arrays run to tens of megabytes, and touching that much fresh memory
// one small page at a time costs a good part of a run. So every block after the first is
// a big block (common/big_block.h: on a 2 MiB boundary and, on Linux, offered for
// transparent huge pages); a run that fits its first block (every small network) keeps
// to small pages. Elsewhere, or when the system declines, the blocks behave the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "big_block.h"

// Elements in blocks of 2^BLOCK_BITS; T is made in place by its default constructor.
// Throws std::bad_alloc when a block cannot be had.
template <class T, unsigned BLOCK_BITS>
class TBlockArray {
  static_assert(std::is_trivially_destructible_v<T>, "blocks are freed without destructors");

 public:
  static constexpr uint32_t BLOCK_SIZE = uint32_t{1} << BLOCK_BITS;
  static constexpr uint32_t BLOCK_MASK = BLOCK_SIZE - 1;

  T& operator[](size_t i) { return block(i >> BLOCK_BITS)[i & BLOCK_MASK]; }
  const T& operator[](size_t i) const { return block(i >> BLOCK_BITS)[i & BLOCK_MASK]; }
  size_t size() const { return size_; }

  // A new element at the end.
  T& emplace_back() {
    if ((size_ & BLOCK_MASK) == 0) add_block();
    T* made = new (&(*this)[size_]) T();
    ++size_;
    return *made;
  }
  void push_back(const T& value) { emplace_back() = value; }

  // Back to empty, every block given back.
  void release() {
    std::vector<std::unique_ptr<char[]>>().swap(owners_);
    std::vector<T*>().swap(blocks_);
    size_ = 0;
  }

 private:
  T* block(size_t b) const { return blocks_[b]; }
  void add_block() {
    // Room first, so that a failure leaves the array as it was.
    owners_.reserve(owners_.size() + 1);
    blocks_.reserve(blocks_.size() + 1);
    constexpr size_t BYTES = sizeof(T) * BLOCK_SIZE;
    std::unique_ptr<char[]> owner;
    char* data;
    if (blocks_.empty()) {
      owner.reset(new char[BYTES]);
      data = owner.get();
    } else {
      data = allocate_big_block(BYTES, true, owner);
    }
    owners_.push_back(std::move(owner));
    blocks_.push_back(reinterpret_cast<T*>(data));
  }

  std::vector<std::unique_ptr<char[]>> owners_;
  std::vector<T*> blocks_;
  size_t size_ = 0;
};
