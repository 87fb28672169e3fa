// SPDX-License-Identifier: MIT
// Sets addr_context and the switches for one test and puts back the program-start
// state afterwards, so tests pass in any order.
#pragma once

#include "address.h"

class TScopedAddrContext {
 public:
  TScopedAddrContext(int32_t zone, int32_t net, int32_t node, int32_t point) {
    reset_address_state();
    addr_context.zone = zone;
    addr_context.net = net;
    addr_context.node = node;
    addr_context.point = point;
  }
  TScopedAddrContext() : TScopedAddrContext(0, 0, 0, 0) {}
  ~TScopedAddrContext() { reset_address_state(); }
  TScopedAddrContext(const TScopedAddrContext&) = delete;
  TScopedAddrContext& operator=(const TScopedAddrContext&) = delete;
};
