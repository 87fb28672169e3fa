// SPDX-License-Identifier: MIT
// Running out of memory: the run ends with "Error during memory allocation in" and the
// name of the operation whose allocation failed, and exit code 200.
#pragma once

#include <new>
#include <stdexcept>

// Thrown by memory_failure; the run function writes the message and ends with 200.
struct TMemoryFailure {
  const char* operation;
};

// Reports that an allocation failed in the named operation and ends the run (exit 200).
[[noreturn]] inline void memory_failure(const char* operation) { throw TMemoryFailure{operation}; }

// Runs step and returns what it returns. An allocation that fails inside it is a failure
// of the named operation, unless a narrower operation inside the step has named it already.
template <class Step>
decltype(auto) run_operation(const char* operation, Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    memory_failure(operation);
  } catch (const std::length_error&) {
    memory_failure(operation);  // a container asked for more than it can ever hold
  }
}
