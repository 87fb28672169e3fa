// SPDX-License-Identifier: MIT
// The signals by which a run is ended from outside: SIGTERM, SIGINT and SIGHUP (on
// Windows, which has no SIGHUP, SIGINT and SIGTERM). When one comes, the new files of the
// outputs being written (replacing_file.h) are removed, so that none is left beside its
// name, and the program then ends by that signal as it would have without the handler:
// its parent sees the death it asked for. A signal that was ignored when the program
// started (as under nohup) stays ignored.
//
// The handler allocates nothing, takes no lock and touches no stream: it removes the
// files named in a few slots of static storage and raises the signal again. A file is
// noted when it is made and forgotten when it has taken its name or was removed; both
// steps run with the signals held (THeldSignals), so that no signal comes between making
// a file and noting it, or between renaming it and forgetting it. A thread started while
// they are held keeps them held, so the signals reach the thread that writes the files.
// Windows can hold no signal, and runs the handler of Ctrl+C on a thread of its own: there
// a signal that comes within those steps may leave the file.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

// The most files noted at once. A file made beyond them is written all the same, but an
// ending signal leaves it behind.
constexpr int MAX_NOTED_FILES = 8;

// Sets the handler up for every ending signal not ignored now; tool_main calls it before
// the run. Allocates nothing.
void remove_new_files_on_ending_signals();

// Notes the new file of that name, open as handle, for removal by an ending signal: the
// slot it took, or -1 when every slot is taken or the name is longer than a slot holds
// (no system takes a name that long). Call it with the signals held.
int note_new_file(const char* name, int handle);
// Forgets the file of a slot (-1: none). Call it with the signals held.
void forget_new_file(int slot);

// While one lives, the ending signals wait for the calling thread: one that comes is
// handled when it ends. On Windows it does nothing.
class THeldSignals {
 public:
  THeldSignals();
  ~THeldSignals();
  THeldSignals(const THeldSignals&) = delete;
  THeldSignals& operator=(const THeldSignals&) = delete;

 private:
#ifndef _WIN32
  sigset_t before_;  // the signals the thread held before
#endif
};
