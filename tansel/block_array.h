// SPDX-License-Identifier: MIT
// Arrays that grow in fixed blocks: growing one moves and copies nothing, an element
// keeps its place, and memory follows the count (no doubling with its copy and its
// twice-the-need peak).
//
// The store's big arrays run to tens of megabytes, and touching that much fresh memory
// one small page at a time costs a good part of a run. So every block after the first
// starts on a 2 MiB boundary and, on Linux, asks for transparent huge pages; a run that
// fits its first block (every small network) keeps to small pages. Elsewhere, or when
// the system declines, the blocks behave the same, with small pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Memory for one block, from plain operator new (so the out-of-memory walk of the tests
// reaches it), with room to start the block on a huge page boundary when huge is set.
class TBlockMemory {
 public:
  static constexpr size_t HUGE_PAGE = size_t{1} << 21;

  TBlockMemory(size_t bytes, bool huge) {
    size_t extra = huge ? HUGE_PAGE : 0;
    raw_ = ::operator new(bytes + extra);
    const auto at = reinterpret_cast<uintptr_t>(raw_);
    data_ = static_cast<char*>(raw_) + (huge ? (HUGE_PAGE - at % HUGE_PAGE) % HUGE_PAGE : 0);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: a refusal leaves small pages, which work the same.
    if (huge) madvise(data_, bytes, MADV_HUGEPAGE);
#endif
  }
  ~TBlockMemory() { ::operator delete(raw_); }
  TBlockMemory(TBlockMemory&& other) noexcept : raw_(other.raw_), data_(other.data_) {
    other.raw_ = nullptr;
  }
  TBlockMemory(const TBlockMemory&) = delete;
  TBlockMemory& operator=(const TBlockMemory&) = delete;
  TBlockMemory& operator=(TBlockMemory&&) = delete;

  void* data() const { return data_; }

 private:
  void* raw_;
  void* data_;
};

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
    std::vector<TBlockMemory>().swap(blocks_);
    size_ = 0;
  }

 private:
  T* block(size_t b) const { return static_cast<T*>(blocks_[b].data()); }
  void add_block() {
    if (blocks_.size() == blocks_.capacity())
      blocks_.reserve(blocks_.empty() ? 8 : blocks_.size() * 2);
    blocks_.emplace_back(sizeof(T) * BLOCK_SIZE, !blocks_.empty());
  }

  std::vector<TBlockMemory> blocks_;
  size_t size_ = 0;
};
