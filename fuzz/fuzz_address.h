// SPDX-License-Identifier: MIT
// Address records for the fuzz targets that drive the address code: a record's four
// numbers read from the fuzzer's bytes, and the comparison of every field of two records.
#pragma once

#include "address.h"
#include "fuzz_input.h"

// A record with zone, net, node and point from the input (any 32-bit number each), the
// status 0 and no domain.
inline TAddress record_from(TFuzzInput& in) {
  TAddress address;
  address.zone = in.number();
  address.net = in.number();
  address.node = in.number();
  address.point = in.number();
  return address;
}

// Whether two records agree in every field, status and domain included.
inline bool same_record(const TAddress& a, const TAddress& b) {
  return a.status == b.status && a.zone == b.zone && a.net == b.net && a.node == b.node &&
         a.point == b.point && a.domain == b.domain;
}
