// SPDX-License-Identifier: MIT
// The findings of rou check (see check.h).
#include "check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "crashmail_prefs.h"
#include "fidoconfig.h"
#include "formats.h"
#include "rou.h"

#ifndef _WIN32
#include <unistd.h>  // environ
#endif

namespace {

// Tells a run that completed and reported something apart from ROU_TROUBLE, which check_routes
// returns when the tosser's configuration cannot be read or the output cannot be written.
constexpr int ROU_FINDINGS = 1;

// A finding: where it comes from, and what it is.
struct TFinding {
  std::string file;
  uint32_t line;  // 0: the file as a whole
  std::string text;
};

std::string pattern_text(const TPattern& p) {
  std::string text;
  append_pattern(text, p);
  return text;
}

// The hop is either DIRECT_HOP or an index into the table's links, so the marker has to be tested
// before the lookup.
std::string hop_text(const TRouteTable& table, uint32_t hop) {
  return hop == DIRECT_HOP ? "direct" : pattern_text(pattern_of(table.links()[hop]));
}

// Brings a route file address into the type the configuration readers use, so that same_system can
// compare the two; the domain becomes a string of its own.
TConfigAddress config_address(const TAddress& a) {
  return TConfigAddress{a.zone, a.net, a.node, a.point, std::string(domain_text(a.domain))};
}

// What decides nothing in the route file, in the order of its lines.
std::vector<TFinding> route_file_findings(const TRouteTable& table, const std::string& name) {
  std::vector<TFinding> found;
  for (const TRouteTable::TSkipped& s : table.skipped()) {
    found.push_back({name, s.line,
                     s.chain ? "the chain's first address " + s.address.to_text() +
                                   " holds All and is no next hop: the addresses after it "
                                   "decide nothing"
                             : "the link " + s.address.to_text() +
                                   " holds All and is no next hop: the line decides nothing"});
  }
  // The line of a conflict is the entry that loses; kept_line is the one that decides. The finding
  // stands at the loser, since that is the entry without effect.
  for (const TConflict& c : table.conflicts()) {
    found.push_back({name, c.line,
                     pattern_text(c.pattern) + " goes to " + hop_text(table, c.hop) +
                         " here and to " + hop_text(table, c.kept_hop) + " by line " +
                         std::to_string(c.kept_line) + ", which decides"});
  }
  for (const TConflict& r : table.repeats()) {
    found.push_back({name, r.line,
                     pattern_text(r.pattern) + " again, as by line " + std::to_string(r.kept_line) +
                         ": the entry decides nothing"});
  }
  for (const TRule& own : table.own_entries()) {
    found.push_back({name, own.line,
                     pattern_text(own.pattern) + " goes to " + hop_text(table, own.hop) +
                         ", but the own system is never routed away: the entry decides "
                         "nothing"});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TFinding& a, const TFinding& b) { return a.line < b.line; });
  return found;
}

// Every next hop of the exported statements, with the first line that routes to it.
std::vector<std::pair<uint32_t, uint32_t>> next_hops(const TRouteTable& table) {
  // Runs parallel to the table's links; 0 means that no rule seen so far routes to that link.
  std::vector<uint32_t> first(table.links().size(), 0);
  table.for_each_rule([&](const TRule& rule) {
    if (rule.hop != DIRECT_HOP && (first[rule.hop] == 0 || rule.line < first[rule.hop])) {
      first[rule.hop] = rule.line;
    }
  });
  std::vector<std::pair<uint32_t, uint32_t>> hops;  // hop, line
  for (uint32_t hop = 0; hop < first.size(); ++hop) {
    // A link that no exported rule uses is left out, so the tosser checks do not ask for it in the
    // configuration.
    if (first[hop] != 0) hops.emplace_back(hop, first[hop]);
  }
  // Ordered by line rather than by link index, so that the findings made from this list follow the
  // route file.
  std::sort(hops.begin(), hops.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return hops;
}

void add_notes(const std::vector<TConfigNote>& notes, std::string_view tosser,
               std::vector<TFinding>& found) {
  for (const TConfigNote& note : notes) {
    // A relative include is read from the folder rou runs in, as the tosser reads it from
    // the folder it runs in: rou check runs where the tosser runs.
    if (note.kind == TConfigNoteKind::RELATIVE_INCLUDE) continue;
    std::string text = note.text;
    switch (note.kind) {
      case TConfigNoteKind::UNRESOLVED:
        text += " (rou cannot tell what " + std::string(tosser) + " reads here)";
        break;
      case TConfigNoteKind::REFUSED:
        text += ": " + std::string(tosser) + " refuses its whole configuration";
        break;
      // Neither kind adds words: a relative include has already been skipped above, and a NO_ENDIF
      // note is reported with its own text.
      case TConfigNoteKind::RELATIVE_INCLUDE:
      case TConfigNoteKind::NO_ENDIF:
        break;
    }
    found.push_back({note.place.file, note.place.line, text});
  }
}

// The tosser's environment, where it looks up what the configuration does not set: rou's
// own, as it runs beside the tosser.
std::map<std::string, std::string> environment() {
  std::map<std::string, std::string> variables;
#ifdef _WIN32
  char** all = _environ;
#else
  char** all = environ;
#endif
  // The array ends with a null pointer, and the array pointer itself may be null when the
  // environment is empty.
  for (char** at = all; at && *at; ++at) {
    const std::string_view entry(*at);
    const size_t equals = entry.find('=');
    // Cuts at the first equals sign, so "A=b=c" gives A the value "b=c". An entry without a name,
    // such as the "=C:" ones Windows keeps, is passed over. When a name occurs twice, emplace
    // keeps the first.
    if (equals != std::string_view::npos && equals > 0) {
      variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
  }
  return variables;
}

// hpt resolves each route statement as it reads it: every next hop must be a link
// defined before the include of the routes.
bool hpt_findings(const TCheckSettings& settings, const std::string& name, const TRouteTable& table,
                  TFileOpener& files, TConsole& console, std::vector<TFinding>& found) {
  TFidoconfigSettings read;
  read.routes_file = settings.include;
  read.environment = environment();
  const TFidoconfig config = read_fidoconfig(files, settings.config, read);
  if (config.trouble) {
    console.error_line(*config.trouble);
    return false;
  }
  add_notes(config.notes, "hpt", found);
  // An index into config.entries, which hold the statements in reading order; comparing positions
  // there tells what comes before the include.
  const std::optional<size_t> include = routes_include(config);
  if (!include) {
    found.push_back(
        {settings.config, 0,
         "no include of " +
             (settings.include.empty() ? std::string("a file that rou writes") : settings.include) +
             ": hpt does not read the routes"});
  }
  // The link addresses as they stand when the include is reached. Without an include the whole
  // configuration counts, so only hops that are no link at its end are reported below.
  const std::vector<std::optional<TConfigAddress>> before =
      link_addresses_at(config, include.value_or(config.entries.size()));
  for (const auto& [hop, line] : next_hops(table)) {
    const TConfigAddress address = config_address(table.links()[hop]);
    auto is_it = [&](const std::optional<TConfigAddress>& a) {
      return a && same_system(*a, address);
    };
    if (std::any_of(before.begin(), before.end(), is_it)) continue;
    // Looks from the include onwards for an entry that gives a link this address. Without an
    // include the search starts at the first entry, but its result is not used.
    const auto later =
        std::find_if(config.entries.begin() + static_cast<std::ptrdiff_t>(include.value_or(0)),
                     config.entries.end(), [&](const TFidoEntry& e) {
                       return e.kind == TFidoEntry::TKind::LINK_ADDRESS && is_it(e.address);
                     });
    if (include && later != config.entries.end()) {
      const TFidoEntry& at = config.entries[*include];
      // Placed at the link's definition in the configuration, as the order there is what matters;
      // the text names the include and the route line as well.
      found.push_back({later->place.file, later->place.line,
                       "the link " + config_address_text(address) +
                           " is defined only after the include of the routes (" + at.place.file +
                           ":" + std::to_string(at.place.line) + "), which route to it from " +
                           name + ":" + std::to_string(line) +
                           ": hpt refuses its whole configuration"});
    } else {
      found.push_back({name, line,
                       "the next hop " + config_address_text(address) + " is no link of " +
                           settings.config + ": hpt refuses its whole configuration"});
    }
  }
  return true;
}

// CrashMail takes a ROUTE line's aka only when an AKA line before it defines it, and
// sends the mail for a next hop that is no NODE out unpacked, without a password.
bool crashmail_findings(const TCheckSettings& settings, const std::string& name,
                        const TRouteTable& table, TFileOpener& files, TConsole& console,
                        std::vector<TFinding>& found) {
  const TCrashmailPrefs prefs = read_crashmail_prefs(files, settings.config);
  if (prefs.trouble) {
    console.error_line(*prefs.trouble);
    return false;
  }
  add_notes(prefs.notes, "CrashMail", found);
  // The caller must have set settings.aka for CrashMail; it is dereferenced without a test.
  const TConfigAddress aka = config_address(*settings.aka);
  const bool defined = std::any_of(prefs.akas.begin(), prefs.akas.end(), [&](const auto& a) {
    return same_system(a.address, aka) && (!prefs.routes_line || a.line < *prefs.routes_line);
  });
  if (!defined) {
    found.push_back({settings.config, prefs.routes_line.value_or(0),
                     "the own address " + config_address_text(aka) + " is no AKA" +
                         (prefs.routes_line ? " before rou's ROUTE lines" : "") +
                         ": CrashMail refuses its configuration"});
  }
  for (const auto& [hop, line] : next_hops(table)) {
    const TConfigAddress address = config_address(table.links()[hop]);
    // Unlike the AKA, a NODE counts wherever it stands in the configuration.
    if (std::none_of(prefs.nodes.begin(), prefs.nodes.end(),
                     [&](const auto& n) { return same_system(n.address, address); })) {
      found.push_back({name, line,
                       "the next hop " + config_address_text(address) + " is no NODE of " +
                           settings.config + ": its mail goes out unpacked, without a password"});
    }
  }
  return true;
}

}  // namespace

// Findings about the tosser's configuration come first, then those of the route file by line. For
// a tosser other than hpt and CrashMail only the route file is checked.
int check_routes(const TCheckSettings& settings, const std::string& name, TRouteTable& table,
                 TFileOpener& files, TConsole& console) {
  std::vector<TFinding> found;
  const bool read = settings.tosser == TTosser::HPT
                        ? hpt_findings(settings, name, table, files, console, found)
                    : settings.tosser == TTosser::CRASHMAIL
                        ? crashmail_findings(settings, name, table, files, console, found)
                        : true;
  // The reader's trouble is already on the console; findings gathered so far are dropped.
  if (!read) return ROU_TROUBLE;
  const std::vector<TFinding> file_found = route_file_findings(table, name);
  found.insert(found.end(), file_found.begin(), file_found.end());
  std::string text;
  for (const TFinding& f : found) {
    text += f.file;
    // Gives "name:12: text", or "name: text" for a finding about the whole file.
    if (f.line != 0) text += ":" + std::to_string(f.line);
    text += ": " + f.text + "\n";
  }
  console.out << text;
  // Flushed before the stream is tested, as a failed write, on a full disk for example, may show
  // only when the buffer is emptied.
  console.out.flush();
  if (!console.out) {
    console.error_line("rou: cannot write standard output");
    return ROU_TROUBLE;
  }
  return found.empty() ? ROU_SUCCESS : ROU_FINDINGS;
}
