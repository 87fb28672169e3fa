// SPDX-License-Identifier: MIT
// The packet passwords of a Squish configuration (squish.cfg of Squish 1.11, the tosser of
// Maximus), read for rou check.
//
// Squish routes netmail to any address (route.cfg); nothing in its configuration refuses a
// next hop. Its links are the systems of its Password lines ("Password ADDRESS PASSWORD":
// the password of every packet Squish makes for the address, and the one it asks of theirs
// in Secure mode). Pack lines only choose an archiver (DefaultPacker for the others).
//
// The file: a keyword and its arguments a line, keywords in any case; a comment from ';' to
// the end of the line, at its start or after a blank. A file without an Address line is no
// Squish configuration: the trouble, as are a file that cannot be read and one that is no
// text. A Password whose address rou cannot read as zone:net/node[.point] is a note.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

struct TSquishPassword {
  TConfigAddress address;
  TConfigPlace place;
};

struct TSquishCfg {
  std::vector<TSquishPassword> passwords;  // in file order
  std::vector<TConfigNote> notes;
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads the configuration from the file name through files. Throws only std::bad_alloc.
TSquishCfg read_squish_cfg(TFileOpener& files, const std::string& name);
