// SPDX-License-Identifier: MIT
// The own addresses and the nodes of a CrashMail configuration (crashmail.prefs), read as
// CrashMail reads them, for rou check.
//
// CrashMail refuses its whole configuration when a ROUTE line's aka is not an AKA defined on
// an earlier line ("Unconfigured AKA"), and it routes netmail to any destination, a NODE or
// not (mail for a system that is no NODE goes out as an unpacked packet of its own). It has
// no include: rou's ROUTE lines are put into the file by hand or by a script, under the
// first line that rou export writes, ROU_CRASHMAIL_HEADER; the reading tells that line, so
// that the caller can find the AKAs that come only after rou's lines.
//
// The file: a keyword and its arguments on each line, in any case; an argument in double
// quotes may hold blanks; a line whose first character other than a blank is ';' is a
// comment. CrashMail refuses a keyword it does not know, so such a line is the trouble (no
// CrashMail configuration), as are a file that cannot be read and one that is no text. An
// AKA or NODE whose address rou cannot read, or that CrashMail refuses, is a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

// An AKA or NODE line with the address it gives.
struct TCrashmailAddress {
  TConfigAddress address;
  uint32_t line = 0;
};

struct TCrashmailPrefs {
  std::vector<TCrashmailAddress> akas;   // in the order of the file
  std::vector<TCrashmailAddress> nodes;  // in the order of the file
  // The first line that is ROU_CRASHMAIL_HEADER, if any.
  std::optional<uint32_t> routes_line;
  std::vector<TConfigNote> notes;
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads the configuration from the file name through files. Throws only std::bad_alloc.
TCrashmailPrefs read_crashmail_prefs(TFileOpener& files, const std::string& name);
