# SPDX-License-Identifier: MIT
# Linux on 32-bit x86 (i686), built with Debian's i686 cross compiler and linked static, so
# that the programs need no 32-bit C library installed. An x86-64 kernel runs them as they
# are: this build needs no emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ROUTE_TOOLS_TARGET i686-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")
