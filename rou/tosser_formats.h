// SPDX-License-Identifier: MIT
// The route statements of SBBSecho, fidogate, Squish, ENiGMA½ and Mystic, each written
// from that tosser's own documentation and ordered so that its matching rule gives every
// address the next hop that explain gives. Where a tosser's statements cannot say an
// entry (a mask with All before a number, a wildcard sent direct, the own points, a
// Mystic field past its size), the entry is written for each net or node the file names
// and the rest is named on standard error: never a statement that routes elsewhere.
// Nothing here throws but std::bad_alloc.
#pragma once

#include "console.h"
#include "formats.h"
#include "output.h"
#include "route_table.h"

// The export of the table in settings.format, one of SBBSECHO, FIDOGATE, SQUISH, ENIGMA
// and MYSTIC (ENIGMA needs settings.network); what it cannot say goes to the console.
void write_tosser_export(const TRouteTable& table, const TExportSettings& settings, TOutput& out,
                         TConsole& console);
