// SPDX-License-Identifier: MIT
// rou with a part of a file, and a region of its index, for every few bytes and entries:
// a small input takes the ways of a large one on several threads (--threads still sets
// their number).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "file_opener.h"
#include "rou.h"

inline int rou_small_shares(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err, TFileOpener& files) {
  TThreading shares;
  shares.least_bytes = 16;
  shares.least_entries = 2;
  return rou_run_with(shares, args, out, err, files);
}
