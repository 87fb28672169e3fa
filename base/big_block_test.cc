// SPDX-License-Identifier: MIT
// Big blocks and the block array built on them.
#include "big_block.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "block_array.h"

namespace {

TEST(BigBlock, IsAlignedAndWritable) {
  for (bool huge_pages : {false, true}) {
    std::unique_ptr<char[]> owner;
    char* block = allocate_big_block(3 * BIG_BLOCK_ALIGN / 2, huge_pages, owner);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % BIG_BLOCK_ALIGN);
    block[0] = 1;
    block[3 * BIG_BLOCK_ALIGN / 2 - 1] = 2;
    EXPECT_EQ(3, block[0] + block[3 * BIG_BLOCK_ALIGN / 2 - 1]);
  }
}

TEST(BlockArray, KeepsEveryRecordAcrossBlocks) {
  struct TRecord {
    uint64_t value;
    uint32_t check;
  };
  const uint32_t chunk = uint32_t{1} << TBlockArray<TRecord>::BLOCK_BITS;
  for (int start : {0, 1, 2}) {
    const bool expect_growth = start == 1;
    const bool full_size = start != 0;
    SCOPED_TRACE(start == 0      ? "growing from small"
                 : expect_growth ? "told to expect growth"
                                 : "at full size");
    TBlockArray<TRecord> records;
    if (expect_growth) records.expect_growth();
    if (start == 2) records.start_at_full_size();
    const uint32_t count = 2 * chunk + 3;
    const TRecord* first = nullptr;
    const TRecord* second_chunk = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      // Every third record is made in place, the others copied in.
      if (i % 3 == 0) {
        TRecord& made = records.emplace_back();
        EXPECT_EQ(0u, made.value);
        made = TRecord{uint64_t{i} * 7919, ~i};
      } else {
        ASSERT_EQ(i, records.push_back(TRecord{uint64_t{i} * 7919, ~i}));
      }
      if (i == 0) first = &records[0];
      if (i == chunk) second_chunk = &records[chunk];
    }
    EXPECT_EQ(count, records.size());
    // Full chunks never move; the first one only while it grows to full size.
    EXPECT_EQ(second_chunk, &records[chunk]);
    if (full_size) {
      EXPECT_EQ(first, &records[0]);
    }
    uint32_t i = 0;
    for (const TRecord& record : records) {
      ASSERT_EQ(uint64_t{i} * 7919, record.value) << i;
      ASSERT_EQ(~i, record.check) << i;
      ++i;
    }
    EXPECT_EQ(count, i);
    // Released, it is empty and grows again from a small first block.
    records.release();
    EXPECT_EQ(0u, records.size());
    EXPECT_EQ(0u, records.push_back(TRecord{5, 6}));
    EXPECT_EQ(5u, records[0].value);
  }
}

}  // namespace
