// Big blocks and the chunked array built on them.
#include "big_block.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BigBlock, IsAlignedAndWritable) {
  for (bool huge_pages : {false, true}) {
    std::unique_ptr<char[]> owner;
    // One and a half times the alignment, so the size is no multiple of BIG_BLOCK_ALIGN; the
    // writes to the first and last byte reach both ends of it.
    char* block = allocate_big_block(3 * BIG_BLOCK_ALIGN / 2, huge_pages, owner);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % BIG_BLOCK_ALIGN);
    block[0] = 1;
    block[3 * BIG_BLOCK_ALIGN / 2 - 1] = 2;
    EXPECT_EQ(3, block[0] + block[3 * BIG_BLOCK_ALIGN / 2 - 1]);
  }
}

TEST(ChunkedArray, KeepsEveryRecordInPlaceAcrossChunks) {
  struct TRecord {
    uint64_t value;
    uint32_t check;
  };
  TChunkedArray<TRecord> records;
  const uint32_t chunk = uint32_t{1} << TChunkedArray<TRecord>::CHUNK_BITS;
  // Two full chunks and three records more, so the loop crosses a chunk boundary twice and ends in
  // a partly filled chunk.
  const uint32_t count = 2 * chunk + 3;
  const TRecord* first = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(i, records.push_back(TRecord{uint64_t{i} * 7919, ~i}));
    // Taken while the array holds one record, to be compared once it has grown.
    if (i == 0) first = &records[0];
  }
  EXPECT_EQ(count, records.size());
  EXPECT_EQ(first, &records[0]);  // appends never move what is stored
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(uint64_t{i} * 7919, records[i].value) << i;
    ASSERT_EQ(~i, records[i].check) << i;
  }
}

}  // namespace
