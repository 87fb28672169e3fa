// SPDX-License-Identifier: MIT
// Large blocks for the tables that grow with the input.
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
#include <memory>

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
