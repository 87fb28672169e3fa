# SPDX-License-Identifier: MIT
# Windows x86-64, built with the MinGW-w64 cross compiler of the -posix thread model (the
# one whose C++ library has std::thread and friends) and linked static, so that each .exe
# runs on a bare Windows without MinGW's DLLs beside it. Programs of this build run here
# under Wine, through cmake/wine-run, in a Wine prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROUTE_TOOLS_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROUTE_TOOLS_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROUTE_TOOLS_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ROUTE_TOOLS_TARGET}-windres)

include("${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake")

# Debian's wine64 package puts the 64-bit loader in /usr/lib/wine; /usr/bin/wine is a
# script that looks for a 32-bit Wine first and prints a hint when it finds none.
find_program(ROUTE_TOOLS_WINE NAMES wine64 wine PATHS /usr/lib/wine
             DOC "The Wine loader that runs the programs of the Windows build")
if(ROUTE_TOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /bin/sh "${CMAKE_CURRENT_LIST_DIR}/wine-run" "${ROUTE_TOOLS_WINE}"
      "${CMAKE_BINARY_DIR}/wine")
endif()
