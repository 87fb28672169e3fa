// SPDX-License-Identifier: MIT
// What the configuration readers of rou check share: a tosser's address as its
// configuration writes it, the place a line comes from, the notes on what a reader could
// not settle, and the reading of one configuration file as lines.
//
// The readers (fidoconfig.h, crashmail_prefs.h, sbbsecho_ini.h, fidogate_conf.h,
// squish_cfg.h, enigma_config.h) take their files through a run's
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
#include <vector>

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

// A set of addresses as a configuration writes it: each part a number or any.
constexpr int32_t CONFIG_ANY = -1;
struct TConfigPattern {
  int32_t zone = CONFIG_ANY;
  int32_t net = CONFIG_ANY;
  int32_t node = CONFIG_ANY;
  int32_t point = CONFIG_ANY;

  bool covers(const TConfigAddress& a) const;
  // Whether it is one system: no part is any.
  bool exact() const;
  bool operator==(const TConfigPattern&) const = default;
};

// Reads [[zone:]net/]node[.point] or .point, where the wildcard word (in any case, or the
// other one when given) stands for a part and covers that part and every part after it;
// the wildcard alone covers every address (a part written after a wildcard must be one
// too). The parts left out at the front are those of
// context, the address before it in the same statement (none: the text starts with the
// zone); a point left out is 0. Numbers up to CONFIG_NUMBER_MAX. None for any other text.
std::optional<TConfigPattern> parse_config_pattern(std::string_view text, std::string_view wildcard,
                                                   std::string_view other_wildcard = {},
                                                   const TConfigPattern* context = nullptr);

// Whether two texts are the same but for the case of ASCII letters, as the tossers compare
// their keywords.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The text without the blanks and tabs at its front; at both ends.
std::string_view skip_blanks(std::string_view text);
std::string_view trim_blanks(std::string_view text);

// Cuts the next word off the front of text: a text in double quotes (to the closing quote
// or the end of the line), or a run of characters other than blanks and tabs. false when
// only blanks and tabs are left.
bool next_config_word(std::string_view& text, std::string_view& word);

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

// The name by which a file named in a configuration is read: the name itself when it
// starts at a root (or a drive, on Windows), else the name in folder (a folder name with
// or without its separator at the end; empty: the working folder).
std::string name_in_folder(const std::string& folder, const std::string& name);
// The folder of a file name, with the separator after it; empty for a name without one.
std::string folder_of(const std::string& name);

// How deep includes may nest: far more than any configuration has, few enough for the
// readers' stacks.
constexpr size_t CONFIG_INCLUDE_DEPTH_MAX = 64;

// The files of a chain of includes that a reader is in, to refuse a loop and a chain too
// deep. Two names are one file when the opener gives them one key, or, without keys, when
// they are the same text.
class TIncludeChain {
 public:
  explicit TIncludeChain(TFileOpener& files) : files_(files) {}
  // Enters the file name, included by the line from (none for the file the reading starts
  // with); the trouble when name is a file being read ("rou: FILE:LINE: the include of
  // NAME makes a loop") or the chain would be deeper than CONFIG_INCLUDE_DEPTH_MAX, and
  // then nothing is entered.
  std::optional<std::string> enter(const std::string& name, const TConfigPlace* from);
  // Leaves the file entered last.
  void leave() { open_.pop_back(); }

 private:
  struct TOpen {
    std::string name;
    std::optional<TFileKey> key;
  };
  TFileOpener& files_;
  std::vector<TOpen> open_;
};

// Reads the file's lines (DOS text: carriage returns dropped, lines end at a line feed),
// giving each to line(text, number); line returns false to stop the reading there. The
// trouble when the file cannot be opened or read, or when it holds a control byte other
// than a tab (a NUL, a 0x1A): "rou: NAME:LINE: the byte 0x00: not a text configuration".
// opened_from, when given, is the line that names the file (an include), put before the
// message of a file that cannot be opened.
std::optional<std::string> read_config_lines(
    TFileOpener& files, const std::string& name, const TConfigPlace* opened_from,
    const std::function<bool(std::string_view text, uint32_t number)>& line);
