// SPDX-License-Identifier: MIT
// The nodes of an ENiGMA½ configuration (config.hjson), read for rou check.
//
// ENiGMA½ routes netmail by scannerTossers.ftn_bso.netMail.routes, and takes the settings
// of the system a packet goes to (packet password, packet type, encoding, archive type)
// from the keys of scannerTossers.ftn_bso.nodes: an address pattern, zone:net/node.point
// with "*" for any one part, the parts left out at the end any, "*" alone every address, a
// domain after "@" aside. Its links are the systems those keys cover.
//
// The file is Hjson (JSON is Hjson): objects with or without their outer braces, keys
// quoted or not (in their case), values quoted, in ''' ''' or quoteless to the end of the
// line, commas optional, comments from '#' or "//" to the end of the line and in /* */.
// The top-level "includes" array names further files, read too (a relative name from the
// folder of the file that names it). A file that is no Hjson object, an include loop, a
// file that cannot be read or is no text, and a configuration with no
// scannerTossers.ftn_bso anywhere, are the trouble. A nodes key rou cannot read is a note.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

struct TEnigmaNode {
  TConfigPattern pattern;
  std::string key;  // as written, without its quotes
  TConfigPlace place;
};

struct TEnigmaConfig {
  std::vector<TEnigmaNode> nodes;  // in the order of the reading
  std::vector<TConfigNote> notes;
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads the configuration from the file name and the files it includes, through files.
// Throws only std::bad_alloc.
TEnigmaConfig read_enigma_config(TFileOpener& files, const std::string& name);

// Reads a nodes key: none for a text that is no pattern.
std::optional<TConfigPattern> parse_enigma_pattern(std::string_view text);
