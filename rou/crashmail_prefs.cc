// SPDX-License-Identifier: MIT
// The reading of a CrashMail configuration: every line's keyword checked against those
// CrashMail knows, the AKA and NODE lines kept with their addresses.
#include "crashmail_prefs.h"

#include <algorithm>
#include <string_view>

namespace {

// Every keyword CrashMail II 1.7 knows: those of its example configuration and the commands
// of its message filter.
constexpr std::string_view KEYWORDS[] = {
    "ADDNODE",
    "ADDTID",
    "AKA",
    "ALLOWKILLSENT",
    "ALLOWRESCAN",
    "ANSWERAUDIT",
    "ANSWERRECEIPT",
    "AREA",
    "AREAFIXHELP",
    "AREAFIXINFO",
    "AREAFIXMAXLINES",
    "AREAFIXNAME",
    "AREAFIXREMOVE",
    "AREALIST",
    "BANNED",
    "BEFOREPACK",
    "BEFORETOSS",
    "BOUNCE",
    "BOUNCEHEADER",
    "BOUNCEHEADERONLY",
    "BOUNCEMSG",
    "BOUNCEPOINTS",
    "CHANGE",
    "CHECKPKTDEST",
    "CHECKSEENBY",
    "COPY",
    "CREATEPKTDIR",
    "DEFAULTGROUP",
    "DEFAULTZONE",
    "DEFREADONLY",
    "DESCRIPTION",
    "DOMAIN",
    "DUPEFILE",
    "DUPEMODE",
    "EXECUTE",
    "EXPORT",
    "FILEATTACH",
    "FILTER",
    "FLOWCRLF",
    "FORCEINTL",
    "FORWARDPASSTHRU",
    "GROUP",
    "GROUPNAME",
    "IGNOREDUPES",
    "IGNORESEENBY",
    "IMPORT",
    "IMPORTAREAFIX",
    "IMPORTEMPTYNETMAIL",
    "IMPORTSEENBY",
    "INBOUND",
    "INCLUDEFORWARD",
    "JAM_HIGHWATER",
    "JAM_LINK",
    "JAM_MAXOPEN",
    "JAM_QUICKLINK",
    "KEEPDAYS",
    "KEEPNUM",
    "KILL",
    "LOCALAREA",
    "LOGFILE",
    "LOGLEVEL",
    "LOOPMODE",
    "MANDATORY",
    "MAXBUNDLESIZE",
    "MAXPKTSIZE",
    "MSG_HIGHWATER",
    "MSG_WRITEBACK",
    "NETMAIL",
    "NODE",
    "NODELIST",
    "NODIRECTATTACH",
    "NOEXPORTNETMAIL",
    "NOMAXOUTBOUNDZONE",
    "NOROUTE",
    "OUTBOUND",
    "PACKER",
    "PACKETDIR",
    "PATH3D",
    "PKTFROM",
    "REMAPMSG",
    "REMNODE",
    "REMOTEAF",
    "REMOTESYSOP",
    "REMOVEWHENFEED",
    "ROUTE",
    "STATSFILE",
    "STRIPRE",
    "SYSOP",
    "TEMPDIR",
    "TWIT",
    "UNCONFIRMED",
    "WEEKDAYNAMING",
    "WRITEBAD",
    "WRITELOG",
};

// Compares a capitalised copy with the whole of each entry: node matches NODE, while NODES or
// NODE: does not. The search is linear, so the order of KEYWORDS does not matter to it.
bool known_keyword(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    // Only ASCII letters change, whatever the locale; other bytes stay as they are and match no
    // entry.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::find(std::begin(KEYWORDS), std::end(KEYWORDS), upper) != std::end(KEYWORDS);
}

}  // namespace

// A callback handles one line at a time, returning true to go on and false to stop. A bad AKA or
// NODE line only adds a note, while an unknown keyword sets trouble and ends the reading.
// Addresses kept before that stay in the result, so a caller has to look at trouble first.
TCrashmailPrefs read_crashmail_prefs(TFileOpener& files, const std::string& name) {
  TCrashmailPrefs prefs;
  auto note = [&](uint32_t line, TConfigNoteKind kind, std::string text) {
    prefs.notes.push_back({{name, line}, kind, std::move(text)});
  };
  // The address of an AKA or NODE line, or a note.
  auto address_of = [&](std::string_view keyword, std::string_view text,
                        uint32_t line) -> std::optional<TConfigAddress> {
    // UNRESOLVED marks an address that rou itself cannot read; REFUSED is for what CrashMail would
    // not accept.
    std::optional<TConfigAddress> address = parse_config_address(text);
    if (!address) {
      note(line, TConfigNoteKind::UNRESOLVED,
           std::string(keyword) + " " + std::string(text) + ": not an address rou reads");
    } else if (!address->domain.empty()) {
      // CrashMail gives a domain with its own keyword and refuses one in an address.
      note(line, TConfigNoteKind::REFUSED,
           std::string(keyword) + " " + std::string(text) + ": an address with a domain");
      // Emptied so that the caller keeps no entry for a line that already has its note.
      address.reset();
    }
    return address;
  };
  std::optional<std::string> trouble =
      read_config_lines(files, name, nullptr, [&](std::string_view text, uint32_t number) {
        // Tested before comments are skipped, so that the header is found even when it has the
        // form of a comment. The whole line must be equal, and only the first such line counts.
        if (text == ROU_CRASHMAIL_HEADER && !prefs.routes_line) prefs.routes_line = number;
        std::string_view rest = skip_blanks(text);
        std::string_view keyword;
        if (rest.empty() || rest.front() == ';') return true;
        // Each call takes one word off the front of rest, so the calls below must stay in the
        // order of the arguments.
        next_config_word(rest, keyword);
        if (!known_keyword(keyword)) {
          prefs.trouble = "rou: " + name + ":" + std::to_string(number) + ": the keyword " +
                          std::string(keyword) + ": not a CrashMail configuration";
          return false;
        }
        const bool is_aka = equal_ignoring_case(keyword, "AKA");
        // For the other known keywords the arguments are not looked at.
        if (!is_aka && !equal_ignoring_case(keyword, "NODE")) return true;
        std::string_view address_text;
        if (!next_config_word(rest, address_text)) {
          note(number, TConfigNoteKind::REFUSED, std::string(keyword) + " without an address");
          return true;
        }
        std::string_view packer, password;
        // An AKA needs no more than its address. A NODE must have both further words, though
        // neither is kept: NODE 2:5020/10 ZIP stops at the missing password and gets the note.
        if (!is_aka && (!next_config_word(rest, packer) || !next_config_word(rest, password))) {
          note(number, TConfigNoteKind::REFUSED,
               std::string(keyword) + " without a packer and a packet password");
          return true;
        }
        if (std::optional<TConfigAddress> address = address_of(keyword, address_text, number)) {
          (is_aka ? prefs.akas : prefs.nodes).push_back({*address, number});
        }
        return true;
      });
  // Assigned only when set, since an empty result here would wipe out the trouble that the
  // callback stored for an unknown keyword.
  if (trouble) prefs.trouble = std::move(trouble);
  return prefs;
}
