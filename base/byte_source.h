// SPDX-License-Identifier: MIT
// Where a reader's bytes come from: an open file or bytes held in memory.
//
// A read fills the whole buffer unless the bytes end or a read fails first, so a short
// read means the end; a reader that needs to tell a failure from the end asks failed().
#pragma once

#include <cstddef>
#include <string_view>

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to size bytes into buffer; fewer only at the end or when a read failed,
  // 0 when nothing is left.
  virtual size_t read(char* buffer, size_t size) = 0;
  // Whether a read has failed: the bytes before the failure were delivered, and the
  // source then reads as ended.
  virtual bool failed() const { return false; }
};

// Bytes held in memory (not owned).
class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(std::string_view data) : data_(data) {}
  size_t read(char* buffer, size_t size) override;

 private:
  std::string_view data_;
};
