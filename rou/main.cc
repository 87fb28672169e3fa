// SPDX-License-Identifier: MIT
// rou: route statements for a tosser from a route file, and where an address's mail goes.
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "rou.h"
#include "tool_main.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of 128 KiB and more come straight from the system and go back to it when
  // freed, and all threads take memory from one pool: the blocks of the threads that
  // read the parts of a large file would otherwise stay in pools of their own after the
  // parts are put together, and count against the run's memory. The threads ask for
  // memory seldom: one pool keeps them waiting for it little. The pool grows a
  // megabyte at a time and is not shrunk for small frees: each change of its size
  // stops every processor that runs a thread of the program, and room it takes
  // without writing costs nothing.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
  return tool_main(argc, argv, {ROU_OUT_OF_MEMORY_TEXT, ROU_TROUBLE}, rou_run);
}
