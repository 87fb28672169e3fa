// SPDX-License-Identifier: MIT
// Out of memory on demand: this library replaces the global operator new of the test
// program that links it, so that a test can make every allocation of a tool run fail
// from the N-th on, as a machine whose memory is used up would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tool_run.h"

// From now on, count allocations succeed and then every further one fails; a negative
// count lifts the limit (the state at program start).
void set_allocation_budget(long count);

// How many allocations have failed since the budget was last set.
long failed_allocations();

// Runs the tool once for every allocation it makes: the first time with no allocation
// allowed, then with one, two and so on, until a run needs no more than it was allowed.
// Only the tool's own allocations count: its console streams are caught in buffers made
// beforehand. check is told after each run whether an allocation failed in it (false for
// the last, complete run). A tool that allocates without end fails the test at max_runs.
// The runs open their files through files.
void walk_allocation_failures(TToolEntry entry, const std::vector<std::string>& args,
                              const std::function<void(const TToolRun& run, bool ran_out)>& check,
                              long max_runs = 100000, TFileOpener& files = system_files());
