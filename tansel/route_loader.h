// SPDX-License-Identifier: MIT
// Loading a route file into the node store: each link address finds its node, each
// routed address is added to the link's list by the rules of add_link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "file_identity.h"
#include "node_store.h"

// Reads the named route file into the store; addr_context returns to main_aka after
// every route line. A file that cannot be opened ends the run with exit code 2. The
// identity of the file read is added to inputs.
void load_route_file(TNodeStore& store, const std::string& name, const TAddress& main_aka,
                     const TLinkRules& rules, TConsole& console,
                     std::vector<TFileIdentity>& inputs);

// The same for bytes already in memory (no progress line).
void load_route_bytes(TNodeStore& store, std::string_view bytes, const TAddress& main_aka,
                      const TLinkRules& rules);
