// SPDX-License-Identifier: MIT
// The permission bits of files and folders held to the calling thread as to any user,
// root too, for a test of what a user may not do: while a TScopedPermissionBits lives,
// root's power to pass the bits by (the capability CAP_DAC_OVERRIDE) is set aside for
// this thread, and it is taken up again when the object ends.
#pragma once

class TScopedPermissionBits {
 public:
  TScopedPermissionBits();
  ~TScopedPermissionBits();
  TScopedPermissionBits(const TScopedPermissionBits&) = delete;
  TScopedPermissionBits& operator=(const TScopedPermissionBits&) = delete;
  // Whether the bits hold now: always for a user other than root; for root where the
  // system let the capability be set aside (Linux). A test skips when they do not.
  bool hold() const { return hold_; }

 private:
  bool hold_ = false;
  bool set_aside_ = false;  // the capability was set aside, and is taken up at the end
};
