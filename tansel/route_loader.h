// SPDX-License-Identifier: MIT
// Loading a route file into the node store: each link address finds its node, each
// routed address is added to the link's list by the rules of add_link.
#pragma once

#include <string>

#include "console.h"
#include "file_opener.h"
#include "node_store.h"

// Reads the named route file, opened through files, into the store; addr_context returns
// to main_aka after every route line. A file that cannot be opened ends the run.
void load_route_file(TFileOpener& files, TNodeStore& store, const std::string& name,
                     const TAddress& main_aka, const TLinkRules& rules, TConsole& console);
