// SPDX-License-Identifier: MIT
// The banner line that varnholt prints first, as the tests of the build under test expect
// it: its tag names the system the build is for.
#pragma once

#include <string>

#ifdef _WIN32
inline const std::string VARNHOLT_BANNER = "Varnholt x0.02 [Win32]\n";
#else
inline const std::string VARNHOLT_BANNER = "Varnholt x0.02 [POSIX]\n";
#endif
