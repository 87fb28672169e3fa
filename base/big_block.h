// SPDX-License-Identifier: MIT
// Large blocks for the tables that grow with the input, and an array of plain records
// that grows in such blocks.
//
// A block is aligned to 2 MiB, and every block but a table's first (or every block, when
// the table is told that it will grow large) is offered to the system as a candidate for
// huge pages: one page fault then maps 2 MiB instead of 4 KiB, which matters when a
// table grows to tens of megabytes. Where the system has no such pages the blocks are
// ordinary memory and everything behaves the same. Memory of a block in ordinary pages
// is taken up as it is first written, so a small input costs little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The alignment of a big block: the size of a huge page.
constexpr size_t BIG_BLOCK_ALIGN = size_t{1} << 21;

// A block of at least bytes bytes, aligned to BIG_BLOCK_ALIGN, owned by owner; may throw
// std::bad_alloc. huge_pages asks the system to back it with huge pages.
char* allocate_big_block(size_t bytes, bool huge_pages, std::unique_ptr<char[]>& owner);

// A big block for bytes of BIG_BLOCK_ALIGN or more, else plain memory (a huge page
// would be mostly empty).
inline char* allocate_block(size_t bytes, bool huge_pages, std::unique_ptr<char[]>& owner) {
  if (bytes >= BIG_BLOCK_ALIGN) return allocate_big_block(bytes, huge_pages, owner);
  owner.reset(new char[bytes]);
  return owner.get();
}

// A growing array of plain records (trivially copyable) in chunks of a fixed number of
// records: an append never moves the records of a full chunk, so the array grows without
// copying all that it holds and without holding the old and the new storage both. Only
// the first chunk starts small and doubles (its records copied each time) until it has
// the size of the others, so that a small input takes little memory; records of the
// first chunk move while it grows. Places are 32-bit.
template <class T>
class TChunkedArray {
 public:
  // Records per chunk: a power of two, 2 MiB of them or more.
  static constexpr unsigned CHUNK_BITS = [] {
    unsigned bits = 0;
    while ((sizeof(T) << bits) < BIG_BLOCK_ALIGN) ++bits;
    return bits;
  }();
  static constexpr uint32_t CHUNK_MASK = (uint32_t{1} << CHUNK_BITS) - 1;

  uint32_t size() const { return size_; }
  // The first chunk at its full size, and in huge pages: for a table that will grow
  // past it. Only before the first append.
  void expect_growth() { huge_from_start_ = true; }

  T& operator[](uint32_t place) { return chunks_[place >> CHUNK_BITS][place & CHUNK_MASK]; }
  const T& operator[](uint32_t place) const {
    return chunks_[place >> CHUNK_BITS][place & CHUNK_MASK];
  }

  // The records in order, for a range for loop.
  class TConstIterator {
   public:
    TConstIterator(const TChunkedArray& array, uint32_t place) : array_(array), place_(place) {}
    const T& operator*() const { return array_[place_]; }
    TConstIterator& operator++() {
      ++place_;
      return *this;
    }
    bool operator!=(const TConstIterator& other) const { return place_ != other.place_; }

   private:
    const TChunkedArray& array_;
    uint32_t place_;
  };
  TConstIterator begin() const { return TConstIterator(*this, 0); }
  TConstIterator end() const { return TConstIterator(*this, size_); }

  // Appends a record; returns its place.
  uint32_t push_back(const T& record) {
    if (next_ == chunk_end_) add_room();
    *next_++ = record;
    return size_++;
  }

 private:
  static constexpr size_t CHUNK_SIZE = size_t{1} << CHUNK_BITS;
  static constexpr size_t FIRST_SIZE = 64;

  void add_room() {
    if (!chunks_.empty() && first_size_ < CHUNK_SIZE) {
      grow_first_chunk();
      return;
    }
    owners_.reserve(owners_.size() + 1);
    chunks_.reserve(chunks_.size() + 1);
    std::unique_ptr<char[]> owner;
    T* chunk;
    if (chunks_.empty()) {
      first_size_ = huge_from_start_ ? CHUNK_SIZE : FIRST_SIZE;
      chunk = make_block(first_size_, huge_from_start_, owner);
    } else {
      chunk = make_block(CHUNK_SIZE, true, owner);
    }
    owners_.push_back(std::move(owner));
    chunks_.push_back(chunk);
    next_ = chunk;
    chunk_end_ = chunk + (chunks_.size() == 1 ? first_size_ : CHUNK_SIZE);
  }

  // The first chunk doubles; at full size it is a big block, in ordinary pages.
  void grow_first_chunk() {
    const size_t size = first_size_ * 2;
    std::unique_ptr<char[]> owner;
    T* chunk = make_block(size, false, owner);
    std::memcpy(static_cast<void*>(chunk), chunks_[0], first_size_ * sizeof(T));
    owners_[0] = std::move(owner);
    chunks_[0] = chunk;
    first_size_ = size;
    next_ = chunk + size_;
    chunk_end_ = chunk + size;
  }

  static T* make_block(size_t records, bool huge_pages, std::unique_ptr<char[]>& owner) {
    return reinterpret_cast<T*>(allocate_block(records * sizeof(T), huge_pages, owner));
  }

  std::vector<std::unique_ptr<char[]>> owners_;
  std::vector<T*> chunks_;
  T* next_ = nullptr;  // where the next record goes in the last chunk
  T* chunk_end_ = nullptr;
  uint32_t size_ = 0;
  size_t first_size_ = 0;  // the records the first chunk has room for
  bool huge_from_start_ = false;
};
