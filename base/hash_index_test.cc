// SPDX-License-Identifier: MIT
// The hash index against a plain scan of its records, and the spread of its hash.
#include "hash_index.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Records with keys, kept in order, found through the index and by a scan.
struct TKeyed {
  std::vector<uint64_t> keys;
  TPlaceIndex index;

  uint32_t find_or_add(uint64_t key) {
    if (!index.has_room()) {
      index.resize(index.size() == 0 ? 2 : index.size() * 2,
                   [this](uint32_t place) { return hash_mix(keys[place]); });
    }
    uint32_t& slot = index.find(hash_mix(key), [&](uint32_t place) { return keys[place] == key; });
    if (slot != TPlaceIndex::EMPTY) return slot;
    keys.push_back(key);
    index.put(slot, static_cast<uint32_t>(keys.size() - 1));
    return static_cast<uint32_t>(keys.size() - 1);
  }
  uint32_t scan(uint64_t key) const {
    for (uint32_t place = 0; place < keys.size(); ++place) {
      if (keys[place] == key) return place;
    }
    return TPlaceIndex::EMPTY;
  }
};

TEST(PlaceIndex, FindsWhatAScanFinds) {
  std::mt19937_64 random(7);
  TKeyed table;
  for (int i = 0; i < 20000; ++i) {
    // Few distinct keys at first, then many: repeats and new keys mixed, of every form
    // the tools make (small numbers, a high half over a low half of 0, all ones).
    uint64_t key;
    switch (random() % 4) {
      case 0:
        key = random() % 300;
        break;
      case 1:
        key = (random() % 5000) << 32;
        break;
      case 2:
        key = random() % 2 == 0 ? ~uint64_t{0} : uint64_t{0};
        break;
      default:
        key = random();
        break;
    }
    const uint32_t want = table.scan(key);
    const uint32_t got = table.find_or_add(key);
    ASSERT_EQ(want == TPlaceIndex::EMPTY ? table.keys.size() - 1 : want, got) << i;
    const TKeyed& seen = table;
    ASSERT_EQ(got, seen.index.find(hash_mix(key), [&](uint32_t p) { return seen.keys[p] == key; }));
  }
  EXPECT_EQ(table.keys.size(), table.index.count());
  EXPECT_LE(2 * size_t{table.index.count()}, table.index.size());
  const TPlaceIndex none;
  EXPECT_EQ(TPlaceIndex::EMPTY, none.find(hash_mix(1), [](uint32_t) { return true; }));
}

TEST(PlaceIndex, SpreadsNearbyKeysOfEveryForm) {
  // Nearby keys of one form, as many as half the slots of a table of every size from 16
  // to 2048 slots, most of them in distinct first slots (keys at random take about
  // 80%). The product alone left keys that differ only in their high half (a node
  // number over a point of 0, the net of a zone and net over a node) to the constant's
  // low half: in tables of 16 to 64 slots they fell into a third of the slots.
  struct TForm {
    const char* name;
    uint64_t (*key)(uint64_t n);
  };
  const TForm forms[] = {
      {"node numbers", [](uint64_t n) { return n; }},
      {"node over point 0", [](uint64_t n) { return n << 32; }},
      {"zone 2, nets", [](uint64_t n) { return uint64_t{2} << 32 | (5000 + n); }},
      {"zone and net over a node", [](uint64_t n) { return (uint64_t{3} << 48 | n << 32) | 1; }},
      {"zone, net, nodes", [](uint64_t n) { return uint64_t{3} << 48 | uint64_t{5021} << 32 | n; }},
  };
  for (const TForm& form : forms) {
    for (unsigned bits = 4; bits <= 11; ++bits) {
      SCOPED_TRACE(std::string(form.name) + ", slots: " + std::to_string(1u << bits));
      const uint64_t keys = (uint64_t{1} << bits) / 2;
      std::set<uint32_t> slots;
      for (uint64_t n = 0; n < keys; ++n) {
        slots.insert(static_cast<uint32_t>(first_slot(hash_mix(form.key(n)), size_t{1} << bits)));
      }
      EXPECT_GE(slots.size() * 10, keys * 6);
    }
  }
}

}  // namespace
