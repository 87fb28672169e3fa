# SPDX-License-Identifier: MIT
# Linux on 32-bit ARM with hardware floating point (armhf: the 32-bit Raspberry Pi OS and
# other ARMv7 boards), built with Debian's armhf cross compiler, linked static, and run
# here under QEMU's user-mode emulator. 64-bit file offsets, as on i686, let it read
# files past 2 GB.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ROUTE_TOOLS_TARGET arm-linux-gnueabihf)
set(ROUTE_TOOLS_QEMU_NAME qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")
