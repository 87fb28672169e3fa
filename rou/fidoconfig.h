// SPDX-License-Identifier: MIT
// The links of a fidoconfig configuration (hpt and the other programs of its family), read
// as its own reader reads them, for rou check.
//
// hpt resolves each route statement while it reads it: the link a statement names must be
// defined by then, with its aka, or the whole configuration is refused ("Link ... not found
// in Route statement!"), and no netmail moves. So the reading keeps the configuration's
// order: every aka that gives a link its address and every include site, as they come.
//
// What is read as the tosser reads it: leading blanks; the comment character ('#', or the
// one commentChar sets) at the start of a line or after a blank or tab; the conditionals
// if, ifdef, ifndef, elseif (elif), else and endif, which nest across files; set; include;
// commentChar; variables in [brackets] (set in the configuration, [OS], [module],
// [configdir] and the escapes [[], [`], ["], ['], [#]); keywords in any case. Of the other
// keywords only link, aka and linkdefaults are read: the rest (hundreds, and which of them
// a tosser knows depends on its version) are passed over; tparser judges those.
//
// What rou cannot know is a note, never a guess:
// - a `command` in backquotes, which the tosser runs while it reads: rou never runs it;
// - a variable that the configuration does not set, when the caller does not give the
//   tosser's environment (the tosser takes it from there);
// - a condition on either of these: both branches are read, and everything in them is
//   marked conditional;
// - an aka rou cannot read as zone:net/node[.point][@domain].
// Lines for which the tosser refuses its configuration (an aka before any link, a
// misplaced else or endif, an include read twice) are notes too. A file that cannot be read,
// that is no text, or an include loop, is the trouble.
//
// An include name is used as the tosser uses it: a relative name is read from the folder
// the tosser runs in (the caller's tosser_folder, or rou's own working folder, with a
// note). The file that rou writes is recognised by its name (routes_file) or, without one,
// by its first line, ROU_HPT_HEADER; it is not read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

struct TFidoconfigSettings {
  // The file that rou writes, as the configuration's include names it (relative names as
  // the tosser reads them). Empty: every included file whose first line is ROU_HPT_HEADER.
  std::string routes_file;
  // The folder the tosser runs in, where it reads relative include names. Empty: rou's own
  // working folder, and a note at every relative include.
  std::string tosser_folder;
  // [OS]: UNIX, WIN, OS/2 or MSDOS. On UNIX and OS/2 a text in backquotes is a command.
#ifdef _WIN32
  std::string os = "WIN";
#else
  std::string os = "UNIX";
#endif
  // [module]: the program that reads the configuration.
  std::string module = "hpt";
  // The tosser's environment, where it looks up a variable the configuration does not set
  // (an absent one is empty). None: not known, and every such variable is unresolved.
  std::optional<std::map<std::string, std::string>> environment;
};

// One link of the configuration, in the order of their link lines.
struct TFidoLink {
  std::string name;    // the text after link
  TConfigPlace place;  // the link line
  bool conditional = false;
};

// An event of the reading that matters to the routes: a link gets its address, or a file
// is included.
struct TFidoEntry {
  enum class TKind {
    LINK_ADDRESS,  // an aka line (or, for a new link, the link line that takes the aka of
                   // linkdefaults)
    INCLUDE,       // an include line
  };
  TKind kind = TKind::LINK_ADDRESS;
  TConfigPlace place;
  bool conditional = false;  // inside a branch of a condition rou could not evaluate
  // LINK_ADDRESS: which link (an index into TFidoconfig::links), and its address from here
  // on: none when rou could not read it (there is a note).
  size_t link = 0;
  std::optional<TConfigAddress> address;
  // INCLUDE: the file as read (relative names after tosser_folder), and whether it is the
  // file that rou writes (not read).
  std::string file;
  bool routes = false;
};

struct TFidoconfig {
  std::vector<TFidoLink> links;
  std::vector<TFidoEntry> entries;  // in the order the tosser reads them
  std::vector<TConfigNote> notes;   // in the order of the reading
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads the configuration from the file name and the files it includes, through files.
// Throws only std::bad_alloc.
TFidoconfig read_fidoconfig(TFileOpener& files, const std::string& name,
                            const TFidoconfigSettings& settings);

// The index of the first entry that includes the file rou writes, if any.
std::optional<size_t> routes_include(const TFidoconfig& config);

// The address of every link just before the entry at index end (the whole configuration
// when end is the number of entries): the address of its latest aka by then, none when it
// has none yet or rou could not read it. hpt finds a route's link by zone, net, node and
// point (same_system).
std::vector<std::optional<TConfigAddress>> link_addresses_at(const TFidoconfig& config, size_t end);
