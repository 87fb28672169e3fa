// SPDX-License-Identifier: MIT
// The reading of an SBBSecho configuration: its sections, the Route key of each node
// section, the root key BinkleyStyleOutbound, and the files it includes.
#include "sbbsecho_ini.h"

#include <string_view>
#include <utility>

namespace {

// How many parts of the pattern are any: 0 for one system, 4 for ALL.
int level_of(const TConfigPattern& p) {
  // Each comparison adds 1 when true, so a lower sum is a narrower section: 2:5020/1 gives 0,
  // 2:5020/1.ALL gives 1, 2:5020/ALL gives 2.
  return (p.zone == CONFIG_ANY) + (p.net == CONFIG_ANY) + (p.node == CONFIG_ANY) +
         (p.point == CONFIG_ANY);
}

// One reader serves the root file and its includes, and the section state lives in its fields. A
// section begun in an included file therefore stays open for the lines after the !include. The
// opener and the result are held by reference and must outlive the reader.
class TSbbsechoReader {
 public:
  TSbbsechoReader(TFileOpener& files, TSbbsechoIni& ini)
      : files_(files), ini_(ini), chain_(files) {}

  // Calls itself through line() for an !include; from is then the place of that line, and null for
  // the root file.
  void read(const std::string& name, const TConfigPlace* from) {
    // A refused entry, such as a file already being read, returns before leave(), which belongs to
    // an entry that succeeded.
    if (std::optional<std::string> trouble = chain_.enter(name, from)) {
      ini_.trouble = std::move(trouble);
      return;
    }
    std::optional<std::string> trouble =
        read_config_lines(files_, name, from, [&](std::string_view text, uint32_t number) {
          line(text, {name, number});
          // Returning false stops this file; as a nested read sets the same trouble, the including
          // files stop one after another too.
          return !ini_.trouble;
        });
    // The first trouble is kept; one already set by a line is not overwritten.
    if (trouble && !ini_.trouble) ini_.trouble = std::move(trouble);
    chain_.leave();
  }

 private:
  void note(const TConfigPlace& place, std::string text) {
    ini_.notes.push_back({place, TConfigNoteKind::UNRESOLVED, std::move(text)});
  }

  void line(std::string_view raw, const TConfigPlace& place) {
    const std::string_view text = trim_blanks(raw);
    if (text.empty() || text.front() == ';' || text.front() == '#') return;
    // Tested before the search for '=', since a file name may hold one; the same goes for a
    // section line below.
    if (text.starts_with("!include")) {
      const std::string file(trim_blanks(text.substr(8)));
      if (file.empty()) {
        note(place, "!include without a file name");
        return;
      }
      // The folder is that of the file holding this line, so more.ini named in /etc/sbbs/ini
      // becomes /etc/sbbs/more.ini.
      read(name_in_folder(folder_of(place.file), file), &place);
      return;
    }
    if (text.front() == '[') {
      section(text, place);
      return;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      ini_.trouble = "rou: " + place.file + ":" + std::to_string(place.line) +
                     ": neither a [section], a key = value nor a comment: not an SBBSecho "
                     "configuration";
      return;
    }
    // The split is at the first '=', so a value may hold others.
    key(trim_blanks(text.substr(0, equals)), trim_blanks(text.substr(equals + 1)), place);
  }

  void section(std::string_view text, const TConfigPlace& place) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      ini_.trouble = "rou: " + place.file + ":" + std::to_string(place.line) +
                     ": a section without its ]: not an SBBSecho configuration";
      return;
    }
    const std::string_view name = trim_blanks(text.substr(1, close - 1));
    in_root_ = false;
    // A bare [node:] has just the five characters of the prefix and is passed over like a foreign
    // section, without a note.
    in_node_ = name.size() > 5 && equal_ignoring_case(name.substr(0, 5), "node:");
    if (!in_node_) return;
    std::string_view address = trim_blanks(name.substr(5));
    address = address.substr(0, address.find('@'));  // the domain is BinkIT's, not SBBSecho's
    const std::optional<TConfigPattern> pattern = parse_config_pattern(address, "ALL");
    if (!pattern) {
      note(place, std::string(text.substr(0, close + 1)) + ": not an address rou reads");
      // Without this, the Route of the unreadable section would be given to the node section
      // before it, the last in nodes.
      in_node_ = false;
      return;
    }
    ini_.nodes.push_back({*pattern, std::string(text.substr(0, close + 1)), place, std::nullopt});
    route_seen_ = false;
  }

  void key(std::string_view name, std::string_view value, const TConfigPlace& place) {
    if (in_root_ && equal_ignoring_case(name, "BinkleyStyleOutbound")) {
      // Any value but these four turns the mode on again and forgets the earlier line, so the last
      // such key in the root decides.
      const bool off = equal_ignoring_case(value, "false") || equal_ignoring_case(value, "no") ||
                       equal_ignoring_case(value, "off") || value == "0";
      ini_.no_bso = off ? std::optional(place) : std::nullopt;
      return;
    }
    if (!in_node_ || route_seen_ || !equal_ignoring_case(name, "Route")) return;
    // Set before the value is looked at: an empty or unreadable first Route still uses up the
    // section's turn, and a later one is ignored.
    route_seen_ = true;
    if (value.empty()) return;
    std::optional<TConfigAddress> route = parse_config_address(value.substr(0, value.find('@')));
    if (!route) {
      note(place, "Route = " + std::string(value) + ": not an address rou reads");
      return;
    }
    // in_node_ holds only after section() has added an entry, so back() exists and is the open
    // section.
    ini_.nodes.back().route = std::move(route);
  }

  TFileOpener& files_;
  TSbbsechoIni& ini_;
  TIncludeChain chain_;
  bool in_root_ = true;      // no section has begun
  bool in_node_ = false;     // in a [node:] section rou reads
  bool route_seen_ = false;  // the section's Route key is read
};

// The next hop a node section gives: its Route, or the address itself.
std::optional<TConfigAddress> hop_of(const TSbbsechoNode& node) {
  // A wildcard section without a Route names no single system, hence no hop.
  if (node.route) return node.route;
  if (!node.address.exact()) return std::nullopt;
  return TConfigAddress{node.address.zone, node.address.net, node.address.node, node.address.point,
                        ""};
}

}  // namespace

TSbbsechoIni read_sbbsecho_ini(TFileOpener& files, const std::string& name) {
  TSbbsechoIni ini;
  TSbbsechoReader(files, ini).read(name, nullptr);
  // The sections read before the trouble stay in the result, but they are not compared for
  // repeats.
  if (ini.trouble) return ini;
  // A node section given twice: which one SBBSecho takes is not documented; it matters
  // when their Routes differ.
  for (size_t i = 0; i < ini.nodes.size(); ++i) {
    // Looks for the first earlier section of the same address and stops there, so a third copy is
    // compared with the first and a section gets at most one such note.
    for (size_t j = 0; j < i; ++j) {
      if (ini.nodes[j].address != ini.nodes[i].address) continue;
      const std::optional<TConfigAddress> first = hop_of(ini.nodes[j]);
      const std::optional<TConfigAddress> again = hop_of(ini.nodes[i]);
      // Two absent hops agree, as do two equal ones. [node:2:5020/1] without a Route agrees with a
      // repeat whose Route is 2:5020/1, because both lead to that node.
      if (first.has_value() == again.has_value() && (!first || same_system(*first, *again))) {
        break;
      }
      const TConfigPlace& at = ini.nodes[j].place;
      ini.notes.push_back({ini.nodes[i].place, TConfigNoteKind::UNRESOLVED,
                           ini.nodes[i].text + " again, with another Route than at " + at.file +
                               ":" + std::to_string(at.line)});
      break;
    }
  }
  return ini;
}

// The result points into ini.nodes, so it must not be used after ini is gone or its nodes have
// changed.
const TSbbsechoNode* sbbsecho_node_of(const TSbbsechoIni& ini, const TConfigAddress& address) {
  const TSbbsechoNode* best = nullptr;
  for (const TSbbsechoNode& node : ini.nodes) {
    if (!node.address.covers(address)) continue;
    // The strict comparison keeps the earlier of two sections of one level.
    if (!best || level_of(node.address) < level_of(best->address)) best = &node;
  }
  return best;
}
