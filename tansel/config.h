// SPDX-License-Identifier: MIT
// The configuration file: the main address, direct links, "nothub" marks, alias pairs,
// route files to load, the output file names and the switches. Each line acts at once,
// so a "readfile" line loads its route file before the next line is read.
#pragma once

#include <string>
#include <vector>

#include "console.h"
#include "file_opener.h"
#include "node_store.h"
#include "text_file.h"

struct TConfig {
  TAddress main_aka;  // a copy of addr_context as the run starts: 0:0/0.0
  bool main_aka_configured = false;
  TLinkRules link_rules;        // bidir_links, strict_links and the warning's console
  bool minimize = true;         // "nominimize" turns it off
  std::string write_file_name;  // empty: the preprocessed route file is not written
  std::string tree_file_name;   // empty: the tree file is not written
};

// Reports that no main address was configured and ends the run with exit code 1.
[[noreturn]] void main_aka_missing(TConsole& console);

// The configuration path for the command line: the one argument, else "tansel.cfg".
std::string config_path(const std::vector<std::string>& args);

// Reads and applies the configuration file, opening it and the route files it names
// through files. Ends the run (TRunEnd) when the file cannot be opened, on main address
// errors and when a route file cannot be opened.
void read_config(TFileOpener& files, const std::string& path, TConfig& config, TNodeStore& store,
                 TConsole& console);
