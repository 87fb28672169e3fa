# SPDX-License-Identifier: MIT
# Linux on 64-bit ARM (aarch64: the 64-bit Raspberry Pi OS and other boards), built with
# Debian's aarch64 cross compiler, linked static, and run here under QEMU's user-mode
# emulator (which needs no aarch64 libraries for a static program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ROUTE_TOOLS_TARGET aarch64-linux-gnu)
set(ROUTE_TOOLS_QEMU_NAME qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")
