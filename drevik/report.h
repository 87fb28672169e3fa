// The difference report: per link in table order, its deleted routings, then its added.
#pragma once

#include <ostream>

#include "link_table.h"

// Writes the report to out (after "Show results" on err) and returns changes_found:
// 1 when any line was written, else 0.
int show_results(const TLinkTable& table, std::ostream& out, std::ostream& err);
