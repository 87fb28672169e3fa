# SPDX-License-Identifier: MIT
# Linux on 64-bit ARM (aarch64: the 64-bit Raspberry Pi OS and other boards), built with
# Debian's aarch64 cross compiler, linked static, and run here under QEMU's user-mode
# emulator (which needs no aarch64 libraries for a static program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROUTE_TOOLS_TARGET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ROUTE_TOOLS_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${ROUTE_TOOLS_TARGET}-g++)

include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")

find_program(ROUTE_TOOLS_QEMU NAMES qemu-aarch64 qemu-aarch64-static
             DOC "The user-mode emulator that runs the programs of the aarch64 build")
if(ROUTE_TOOLS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUTE_TOOLS_QEMU}")
endif()
