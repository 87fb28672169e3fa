// SPDX-License-Identifier: MIT
// The difference report: per link in table order, its deleted routings, then its added.
#pragma once

#include "console.h"
#include "link_table.h"

// Writes the report to standard output (after "Show results" on standard error) and
// returns changes_found: whether any line was written. When a write or the final flush
// of standard output failed, says so on standard error after the report.
bool show_results(const TLinkTable& table, TConsole& console);
