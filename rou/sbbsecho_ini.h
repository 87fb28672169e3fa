// SPDX-License-Identifier: MIT
// The linked nodes of an SBBSecho configuration (sbbsecho.ini of Synchronet), read for rou
// check.
//
// A linked node is a [node:ADDRESS] section; ADDRESS may hold the wildcard ALL for a part,
// which then stands for that part and every part after it (1:ALL, 1:103/ALL), and makes
// the section a node configuration of every address it covers. The settings of a next hop
// (packet password, archive type, its BinkP session) are those of the section that decides
// it, by level: its own section, then the wildcards Z:N/F.ALL, Z:N/ALL, Z:ALL and ALL, the
// first of a level in the file; a point with no section at all gets its mail through its
// boss. A section's Route key is its next hop, used only in Binkley-style outbound mode
// (the root key BinkleyStyleOutbound, on unless false).
//
// The file: [section] lines, "Key = value" lines (keys in any case), comments from ';' or
// '#' at the start of a line, blank lines, and "!include FILE" lines, which the reading
// follows where they stand (a relative name from the folder of the file that holds the
// line). Any other line makes the file no SBBSecho configuration: the trouble, as are a
// file that cannot be read, one that is no text, and an include loop. A section address or
// Route that rou cannot read, and a node section given twice with another Route, are notes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

struct TSbbsechoNode {
  TConfigPattern address;  // exact unless a part is ALL
  std::string text;        // the section line as written, "[node:2:ALL]"
  TConfigPlace place;
  // The Route key, when the section has one rou reads.
  std::optional<TConfigAddress> route;
};

struct TSbbsechoIni {
  std::vector<TSbbsechoNode> nodes;  // in the order of the reading
  // The BinkleyStyleOutbound line that turns that mode off, if any.
  std::optional<TConfigPlace> no_bso;
  std::vector<TConfigNote> notes;
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads the configuration from the file name and the files it includes, through files.
// Throws only std::bad_alloc.
TSbbsechoIni read_sbbsecho_ini(TFileOpener& files, const std::string& name);

// The section that decides the address, by the levels above; none when none covers it.
const TSbbsechoNode* sbbsecho_node_of(const TSbbsechoIni& ini, const TConfigAddress& address);
