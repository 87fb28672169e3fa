// SPDX-License-Identifier: MIT
// Work shared out over the processor's cores: a few tasks run at once, each on a thread
// of its own, the first on the caller's.
//
// A tool splits a large input into parts that can be worked on apart and puts their
// results together in the order of the input, so that its output is the same, byte for
// byte, whatever the number of threads. Where a thread cannot be started, its tasks run
// on the threads there are: slower, never different.
#pragma once

#include <cstddef>
#include <functional>

// The threads worth starting here: the processors this process may run on (its affinity
// where the system tells it), at least 1.
unsigned available_threads();

// Runs task(0) to task(count - 1), each once, on up to count threads at a time (task 0 on
// the caller's, first; the others on threads started at the first run that needs them,
// which wait between runs and end with the program), and returns when all have ended. An exception
// thrown by a task (the first in task order) is thrown again here once every task has ended. One
// run at a time: a task may not start a run of its own.
void run_parallel(size_t count, const std::function<void(size_t)>& task);

// Starts the threads that a run of count tasks takes, on a thread of its own, so that
// the caller's work before its first run goes on meanwhile.
void prepare_threads(size_t count);
