// SPDX-License-Identifier: MIT
// The bit mixer that the hash indexes of both programs put their keys through, so that
// nearby addresses and node numbers spread over the whole table.
#pragma once

#include <cstdint>

inline uint64_t hash_mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}
