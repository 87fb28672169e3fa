// SPDX-License-Identifier: MIT
// What the configuration readers of rou check share: a tosser's address as its
// configuration writes it, the place a line comes from, the notes on what a reader could
// not settle, and the reading of one configuration file as lines.
//
// The readers (fidoconfig.h, crashmail_prefs.h) take their files through a run's
// TFileOpener and never write anything. A file that cannot be read, that is no text or that
// is no configuration of its tosser ends the reading with one message, the trouble (the
// caller writes it and exits 2); anything else the reader cannot settle, or knows the
// tosser refuses, is a note with its file and line, and the reading goes on. Only
// std::bad_alloc is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "file_opener.h"

// An address of a system: zone:net/node.point, and a domain when the text has one.
struct TConfigAddress {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  std::string domain;  // empty: none

  bool operator==(const TConfigAddress&) const = default;
};

// The highest number of each part: both tossers keep the parts in 16 bits.
constexpr int32_t CONFIG_NUMBER_MAX = 65535;

// Reads zone:net/node[.point][@domain] and nothing else: decimal numbers up to
// CONFIG_NUMBER_MAX, a domain of letters, digits, '.', '-' and '_'. None for any other text
// (a wildcard, a missing part, a sign, a blank).
std::optional<TConfigAddress> parse_config_address(std::string_view text);
// zone:net/node, then .point when it is not 0, then @domain when there is one.
std::string config_address_text(const TConfigAddress& address);
// Whether two addresses name one system as the tossers compare them: zone, net, node and
// point; the domain is not compared.
bool same_system(const TConfigAddress& a, const TConfigAddress& b);

// Where a line of a configuration is: its file, as the reader opened it, and its number.
struct TConfigPlace {
  std::string file;
  uint32_t line = 0;

  bool operator==(const TConfigPlace&) const = default;
};

enum class TConfigNoteKind {
  UNRESOLVED,        // rou cannot tell what the tosser reads here (a variable, a command,
                     // a condition, an address it cannot read)
  REFUSED,           // the tosser refuses its whole configuration for this line
  RELATIVE_INCLUDE,  // a relative include name: the tosser reads it from the folder it
                     // runs in, rou read it from its own
  NO_ENDIF,          // a condition that no endif closes: it holds to the end
};

struct TConfigNote {
  TConfigPlace place;
  TConfigNoteKind kind = TConfigNoteKind::UNRESOLVED;
  std::string text;  // what it is, in a few words: "aka before any link"
};

// The first line of a file that rou export writes for hpt and for CrashMail.
constexpr std::string_view ROU_HPT_HEADER =
    "# netmail routes, written by rou export: do not edit, the next export replaces them";
constexpr std::string_view ROU_CRASHMAIL_HEADER =
    "; netmail routes, written by rou export: do not edit, the next export replaces them";

// Reads the file's lines (DOS text: carriage returns dropped, lines end at a line feed),
// giving each to line(text, number); line returns false to stop the reading there. The
// trouble when the file cannot be opened or read, or when it holds a control byte other
// than a tab (a NUL, a 0x1A): "rou: NAME:LINE: the byte 0x00: not a text configuration".
// opened_from, when given, is the line that names the file (an include), put before the
// message of a file that cannot be opened.
std::optional<std::string> read_config_lines(
    TFileOpener& files, const std::string& name, const TConfigPlace* opened_from,
    const std::function<bool(std::string_view text, uint32_t number)>& line);
