// SPDX-License-Identifier: MIT
// The start of every tool: what each main does before the tool's own run, the same for
// all. A closed pipe becomes an ordinary write error (SIGPIPE ignored where the system
// has it), and so does a write past a file-size limit (SIGXFSZ ignored); a SIGTERM,
// SIGINT or SIGHUP removes the new files of the outputs being written and then ends the
// program as it asks (ending_signals.h); a start with too little memory for the standard
// streams and a copy of the arguments ends with the tool's own out-of-memory text and
// exit code, never by signal; then the tool runs on its arguments with standard output
// and standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class TFileOpener;

// A tool's run, the one shape of every tool's entry point: its arguments (the program
// name left out), standard output and error, and the opener of every file it opens; the
// exit code as its result.
using TToolEntry = int (*)(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err, TFileOpener& files);

// What a tool says when memory runs out, and its exit code then.
struct TOutOfMemoryEnd {
  std::string_view text;  // written as it is to standard error...
  int exit_code;
  std::string_view text_after = {};  // ...and then this, line feed included in one of them
};

// Runs the tool as its main, on the system's files: returns the exit code of the run, or
// ends the program with out_of_memory when the start finds too little memory.
int tool_main(int argc, char** argv, TOutOfMemoryEnd out_of_memory, TToolEntry run);
