// SPDX-License-Identifier: MIT
// The fuzzer's bytes read from the front as settings and numbers, the rest as text. An
// input that runs out early reads as zero bytes, so that every input is a valid one and
// a seed can be a short header followed by a fixture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t byte() {
    if (rest_.empty()) return 0;
    auto value = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }

  // Four bytes, lowest first: any 32-bit number, the wildcard -1 and the extremes included.
  int32_t number() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(byte()) << shift;
    return static_cast<int32_t>(value);
  }

  // Everything not read yet.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A rule that does not hold ends the run as a crash, which the fuzzer records with the
// input that broke it.
inline void check(bool condition) {
  if (!condition) std::abort();
}
