// Test helper: sets addr_context and the switches for one test and restores the
// program-start state afterwards, so tests pass in any order.
#pragma once

#include "address.h"

class ScopedAddrContext {
 public:
  ScopedAddrContext(int32_t zone, int32_t net, int32_t node, int32_t point) {
    reset_address_state();
    addr_context.zone = zone;
    addr_context.net = net;
    addr_context.node = node;
    addr_context.point = point;
  }
  ScopedAddrContext() : ScopedAddrContext(0, 0, 0, 0) {}
  ~ScopedAddrContext() { reset_address_state(); }
  ScopedAddrContext(const ScopedAddrContext&) = delete;
  ScopedAddrContext& operator=(const ScopedAddrContext&) = delete;
};
