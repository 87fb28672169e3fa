# SPDX-License-Identifier: MIT
# Linux on IBM Z (s390x), the big-endian target: built with Debian's s390x cross compiler,
# linked static, and run here under QEMU's user-mode emulator (which needs no s390x
# libraries for a static program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ROUTE_TOOLS_TARGET s390x-linux-gnu)
set(ROUTE_TOOLS_QEMU_NAME qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")
