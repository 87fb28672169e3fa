// SPDX-License-Identifier: MIT
// The shared start of every tool (see tool_main.h).
#include "tool_main.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "ending_signals.h"
#include "file_opener.h"

namespace {

// Memory that must be free before the streams are set up and the arguments copied. The
// standard streams take about 120 KiB for their buffers; more than the C++ runtime's
// reserve for exceptions (about 71 KiB, taken before main): a start with too little for
// this reserve may have none at all, and an exception thrown then would end the program
// by signal instead of with its exit code.
constexpr size_t START_RESERVE = size_t{256} * 1024;

// Says that memory ran out and ends the program, before anything else was written.
// Nothing here allocates: write(2) and _Exit work with no memory at all, and no stream
// is touched (one may be half set up). If even the text cannot be written, the exit
// code still says it. On Windows, write(2) on the text-mode standard error writes the
// line feed as CR LF, as the stream does.
bool write_to_error(std::string_view part) {
  const char* text = part.data();
  size_t left = part.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

[[noreturn]] void out_of_memory_at_start(TOutOfMemoryEnd end) {
  if (write_to_error(end.text)) write_to_error(end.text_after);
  std::_Exit(end.exit_code);
}

// Whether the reserve and room for a copy of the arguments can be had right now. The
// block is given back at once; a volatile pointer keeps the compiler from leaving out
// the allocation.
bool memory_to_start(int argc, char** argv) {
  size_t size = START_RESERVE;
  for (int i = 0; i < argc; ++i) size += 2 * (std::strlen(argv[i]) + sizeof(std::string));
  void* volatile block = std::malloc(size);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace

int tool_main(int argc, char** argv, TOutOfMemoryEnd out_of_memory, TToolEntry run) {
  // A closed pipe is a write error like any other: ignored, not a reason to die.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // A write past a file-size limit (ulimit -f) is a write error like a full disk, with
  // the tool's own message and exit code, rather than a death by signal.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // A SIGTERM, SIGINT or SIGHUP removes the new files of the outputs before it ends the
  // program, as it asks.
  remove_new_files_on_ending_signals();
  if (!memory_to_start(argc, argv)) out_of_memory_at_start(out_of_memory);
  std::vector<std::string> args;
  try {
    std::ios::sync_with_stdio(false);
    // A program started with an empty argument vector has no name to skip.
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  } catch (const std::bad_alloc&) {
    out_of_memory_at_start(out_of_memory);
  } catch (const std::length_error&) {
    out_of_memory_at_start(out_of_memory);
  }
  return run(args, std::cout, std::cerr, system_files());
}
