# SPDX-License-Identifier: MIT
# Linux on IBM Z (s390x), the big-endian target: built with Debian's s390x cross compiler,
# linked static, and run here under QEMU's user-mode emulator (which needs no s390x
# libraries for a static program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(ROUTE_TOOLS_TARGET s390x-linux-gnu)
set(CMAKE_C_COMPILER ${ROUTE_TOOLS_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${ROUTE_TOOLS_TARGET}-g++)

include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")

find_program(ROUTE_TOOLS_QEMU NAMES qemu-s390x qemu-s390x-static
             DOC "The user-mode emulator that runs the programs of the s390x build")
if(ROUTE_TOOLS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUTE_TOOLS_QEMU}")
endif()
