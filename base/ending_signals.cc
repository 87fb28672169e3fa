// SPDX-License-Identifier: MIT
// Removing the new files of the outputs when a signal ends the run (see ending_signals.h).
#include "ending_signals.h"

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// Room for a name in a slot, its NUL byte included: the longest name the system takes
// (PATH_MAX on Linux), and more than Windows takes.
constexpr size_t NAME_ROOM = 4096;

// A slot's states. Only a NOTED slot is read by the handler, and its name is written
// before the slot becomes NOTED and not changed until it is FREE again.
constexpr int FREE = 0;
constexpr int TAKEN = 1;  // being filled in
constexpr int NOTED = 2;

struct TNotedFile {
  std::atomic<int> state{FREE};
  intptr_t system_handle = -1;  // Windows: the open file, which must be closed to be removed
  char name[NAME_ROOM] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

// In static storage: the handler may need them when no memory is left.
constinit TNotedFile noted_files[MAX_NOTED_FILES];

void remove_noted_files() {
  for (TNotedFile& file : noted_files) {
    if (file.state.load(std::memory_order_acquire) != NOTED) continue;
#ifdef _WIN32
    // A file open without leave to delete it (as the C runtime opens it) is closed
    // first; one already closed is removed at once.
    if (DeleteFileA(file.name) == 0) {
      CloseHandle(reinterpret_cast<HANDLE>(file.system_handle));
      DeleteFileA(file.name);
    }
#else
    ::unlink(file.name);
#endif
  }
}

#ifdef _WIN32
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM};

// The program ends as it would have without the handler: Ctrl+C with the system's own
// code for it, SIGTERM (which only the program itself can raise) by the C runtime's
// default, exit code 3.
void on_ending_signal(int signal_number) {
  remove_noted_files();
  if (signal_number == SIGINT) _exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}
#else
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&set, signal_number);
  return set;
}

// The signal goes back to its default and is raised again: it waits while the handler
// runs (every ending signal is held then) and ends the program as soon as the handler
// returns, by that signal.
extern "C" void on_ending_signal(int signal_number) {
  remove_noted_files();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);
}
#endif

}  // namespace

void remove_new_files_on_ending_signals() {
#ifdef _WIN32
  for (int signal_number : ENDING_SIGNALS) {
    if (std::signal(signal_number, on_ending_signal) == SIG_IGN) {
      std::signal(signal_number, SIG_IGN);
    }
  }
#else
  for (int signal_number : ENDING_SIGNALS) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_mask = ending_set();
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
#endif
}

int note_new_file(const char* name, int handle) {
  const size_t length = std::strlen(name);
  if (length >= NAME_ROOM) return -1;
  for (int slot = 0; slot < MAX_NOTED_FILES; ++slot) {
    TNotedFile& file = noted_files[slot];
    int free = FREE;
    if (!file.state.compare_exchange_strong(free, TAKEN, std::memory_order_acquire)) continue;
    std::memcpy(file.name, name, length + 1);
#ifdef _WIN32
    file.system_handle = _get_osfhandle(handle);
#else
    static_cast<void>(handle);
#endif
    file.state.store(NOTED, std::memory_order_release);
    return slot;
  }
  return -1;
}

void forget_new_file(int slot) {
  if (slot < 0 || slot >= MAX_NOTED_FILES) return;
  noted_files[slot].state.store(FREE, std::memory_order_release);
}

#ifdef _WIN32
THeldSignals::THeldSignals() = default;
THeldSignals::~THeldSignals() = default;
#else
THeldSignals::THeldSignals() {
  const sigset_t set = ending_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

THeldSignals::~THeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
#endif
