// SPDX-License-Identifier: MIT
// Allocating big blocks, with the huge page request where the system has one.
#include "big_block.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

char* allocate_big_block(size_t bytes, bool huge_pages, std::unique_ptr<char[]>& owner) {
  // Through the ordinary operator new, so that a failure is the usual std::bad_alloc;
  // the extra room lets the block start on an alignment boundary.
  owner.reset(new char[bytes + BIG_BLOCK_ALIGN]);
  const auto at = reinterpret_cast<uintptr_t>(owner.get());
  char* block = owner.get() + ((BIG_BLOCK_ALIGN - at % BIG_BLOCK_ALIGN) % BIG_BLOCK_ALIGN);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: when the system refuses, the block is ordinary memory.
  if (huge_pages) madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)huge_pages;
#endif
  return block;
}
