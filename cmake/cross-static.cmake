# SPDX-License-Identifier: MIT
# What every cross toolchain of cmake/ shares, included at its end once it has named
# CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR, ROUTE_TOOLS_TARGET (the prefix of Debian's
# cross compilers; a toolchain that needs other compiler names sets them itself) and,
# where the build machine cannot run the target's programs itself, ROUTE_TOOLS_QEMU_NAME
# (QEMU's user-mode emulator for it). Libraries and headers come from the target's own
# tree only, programs run at build time (compilers, emulators) from the build machine,
# and the programs are linked static, so that they need no C or C++ library of the
# target installed beside them, and an emulator none of the target's libraries.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER ${ROUTE_TOOLS_TARGET}-gcc)
  set(CMAKE_CXX_COMPILER ${ROUTE_TOOLS_TARGET}-g++)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ROUTE_TOOLS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(ROUTE_TOOLS_QEMU_NAME)
  find_program(ROUTE_TOOLS_QEMU NAMES ${ROUTE_TOOLS_QEMU_NAME} ${ROUTE_TOOLS_QEMU_NAME}-static
               DOC "The user-mode emulator that runs the programs of the ${ROUTE_TOOLS_TARGET} build")
  if(ROUTE_TOOLS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUTE_TOOLS_QEMU}")
  endif()
endif()
