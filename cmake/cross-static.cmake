# SPDX-License-Identifier: MIT
# What every cross toolchain of cmake/ shares, included at its end once it has named
# ROUTE_TOOLS_TARGET and its compilers: libraries and headers come from the target's own
# tree only, programs run at build time (compilers, emulators) from the build machine,
# and the programs are linked static, so that they need no C or C++ library of the
# target installed beside them.
set(CMAKE_FIND_ROOT_PATH /usr/${ROUTE_TOOLS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
