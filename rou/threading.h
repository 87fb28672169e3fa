// SPDX-License-Identifier: MIT
// How much of rou's work may go to other threads. The results never depend on it: only
// how soon they are there.
#pragma once

#include <algorithm>
#include <cstdint>

struct TThreading {
  // At most this many threads at once; 1: all on the calling thread; 0: as many as the
  // processors this process may run on, up to DEFAULT_MOST_THREADS.
  unsigned threads = 0;
  // The fewest bytes of a file, and entries of the table, that make a thread's share:
  // below them, a thread costs more than it saves.
  uint64_t least_bytes = uint64_t{1} << 19;
  uint32_t least_entries = uint32_t{1} << 16;

  // The parts a file of size bytes is read in, and the shares a table of so many entries
  // is worked in: one a thread, each of the least size at least (1: all on one thread).
  uint64_t parts_for(uint64_t size) const { return shares(size, least_bytes); }
  unsigned shares_for(uint64_t entries) const {
    return static_cast<unsigned>(shares(entries, least_entries));
  }

 private:
  uint64_t shares(uint64_t amount, uint64_t least) const {
    if (threads <= 1 || least == 0) return 1;
    return std::max<uint64_t>(1, std::min<uint64_t>(threads, amount / least));
  }
};

// More threads than this save little more on the files rou is given: a sysop's machine
// is left the rest unless --threads asks for more.
constexpr unsigned DEFAULT_MOST_THREADS = 16;
// The most that --threads takes.
constexpr unsigned MOST_THREADS = 256;
