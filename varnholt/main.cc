// SPDX-License-Identifier: MIT
// varnholt, the hub routing map generator: writes a routing map that routes the nodes
// listed under each hub of the selected nets through that hub.
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "varnholt.h"

// varnholt links nothing of drevik's and tansel's shared library, so its start, which
// follows theirs (common/tool_main.cc), is written here.
namespace {

// The generator's end when memory runs out, for a run that finds too little memory to
// begin: the same fatal error and exit code as when memory runs out during the scan.
constexpr char OUT_OF_MEMORY_TEXT[] = "Insufficient memory\n";
constexpr int OUT_OF_MEMORY_CODE = 8;

// Memory that must be free before the arguments are copied: more than the C++ runtime's
// reserve for exceptions (about 71 KiB, taken before main). A start with too little for
// this reserve may have none at all, and an exception thrown then would end the program
// by signal instead of with its exit code.
constexpr size_t START_RESERVE = size_t{256} * 1024;

// Says that memory ran out and ends the program, before anything else was written.
// Nothing here allocates: write(2) and _Exit work with no memory at all, and no stream
// is touched (one may be half set up). If even the text cannot be written, the exit
// code still says it. On Windows, write(2) on the text-mode standard error writes the
// line feed as CR LF, as the stream does.
[[noreturn]] void out_of_memory_at_start() {
  const char* text = OUT_OF_MEMORY_TEXT;
  size_t left = sizeof OUT_OF_MEMORY_TEXT - 1;
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    text += written;
    left -= static_cast<size_t>(written);
  }
  std::_Exit(OUT_OF_MEMORY_CODE);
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

int main(int argc, char** argv) {
  // A map written into a closed pipe is a failed write, reported as such with exit code
  // 8, rather than a silent end by signal.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // A write past a file-size limit (ulimit -f) is a failed write too, "Can't write" and
  // exit code 8, rather than a death by signal.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
  // The map ends its lines in CR LF itself: standard output takes its bytes as they are,
  // where text mode would write CR CR LF. Standard error stays a text stream.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (!memory_to_start(argc, argv)) out_of_memory_at_start();
  std::vector<std::string> args;
  try {
    // A program started with an empty argument vector has no name to skip.
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  } catch (const std::bad_alloc&) {
    out_of_memory_at_start();
  } catch (const std::length_error&) {
    out_of_memory_at_start();
  }
  return varnholt_run(args, std::cout, std::cerr);
}
