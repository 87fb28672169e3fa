// SPDX-License-Identifier: MIT
// The permission bits held to root too (see permission_bits.h).
#include "permission_bits.h"

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace {

#ifdef __linux__
// The thread's capabilities, as the system keeps them: two words of each set.
struct TCapabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
};

bool get(TCapabilities& caps) { return ::syscall(SYS_capget, &caps.header, caps.data) == 0; }
bool set(TCapabilities& caps) { return ::syscall(SYS_capset, &caps.header, caps.data) == 0; }

constexpr unsigned OVERRIDE_BIT = 1u << CAP_DAC_OVERRIDE;  // in the first word
#endif

}  // namespace

TScopedPermissionBits::TScopedPermissionBits() {
#ifndef _WIN32
  if (::geteuid() != 0) {
    hold_ = true;
    return;
  }
#ifdef __linux__
  TCapabilities caps;
  if (!get(caps)) return;
  if ((caps.data[0].effective & OVERRIDE_BIT) == 0) {
    hold_ = true;  // a root without the power: the bits hold already
    return;
  }
  caps.data[0].effective &= ~OVERRIDE_BIT;
  set_aside_ = set(caps);
  hold_ = set_aside_;
#endif
#endif
}

TScopedPermissionBits::~TScopedPermissionBits() {
#ifdef __linux__
  if (!set_aside_) return;
  TCapabilities caps;
  if (!get(caps)) return;
  caps.data[0].effective |= OVERRIDE_BIT;  // still permitted: taken up again
  set(caps);
#endif
}
