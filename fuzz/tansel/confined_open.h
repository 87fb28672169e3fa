// SPDX-License-Identifier: MIT
// Keeps every file the preprocessor opens inside one scratch folder while it runs under
// the fuzzer, whatever names its configuration holds.
//
// The fuzz target links copies of the tool's libraries in which the C library's open
// calls (fopen, open and their kin) are renamed to the confined_ functions here; the
// tool's own code is not changed. Every name, absolute or relative, is resolved beneath
// the folder: an absolute name, a ".." that climbs out of it, or a symbolic link fails
// to open (EXDEV), so the tool sees a file that cannot be opened. libFuzzer and the
// sanitizers keep the real calls, so crash inputs are still written where they belong.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// From now on every name resolves beneath the folder of this open handle.
void confine_files_to(int folder);

// Opens a name beneath the folder (O_CLOEXEC added); -1 with errno set when it cannot.
int open_confined(const char* name, int flags, mode_t mode);

// The names opened for writing since the last call, in order (at most 16 are kept).
std::vector<std::string> take_written_names();
