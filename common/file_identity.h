// SPDX-License-Identifier: MIT
// Which file a name or an open file is: its device and its number there (on Windows the
// volume's serial number and the file's index), so that two names of one file, through
// a hard or a symbolic link too, are known as one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

struct TFileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of an open file; none when the system cannot tell it.
std::optional<TFileIdentity> identity_of(std::FILE* file);

// The identity of the file a name reaches (a symbolic link is followed); none when there
// is no such file or the system cannot tell.
std::optional<TFileIdentity> identity_of(const std::string& name);
