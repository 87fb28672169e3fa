// SPDX-License-Identifier: MIT
// The reading of a Squish configuration: its Address and Password lines.
#include "squish_cfg.h"

#include <string_view>
#include <utility>

namespace {

// The line up to its comment: a ';' at its start or after a blank or tab.
std::string_view before_comment(std::string_view text) {
  for (size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1)) {
    if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t') return text.substr(0, at);
  }
  return text;
}

}  // namespace

TSquishCfg read_squish_cfg(TFileOpener& files, const std::string& name) {
  TSquishCfg cfg;
  bool has_address = false;
  std::optional<std::string> trouble =
      read_config_lines(files, name, nullptr, [&](std::string_view text, uint32_t number) {
        std::string_view rest = before_comment(text);
        std::string_view keyword, address;
        if (!next_config_word(rest, keyword)) return true;
        if (equal_ignoring_case(keyword, "Address")) has_address = true;
        if (!equal_ignoring_case(keyword, "Password")) return true;
        const TConfigPlace place{name, number};
        if (!next_config_word(rest, address)) {
          cfg.notes.push_back({place, TConfigNoteKind::UNRESOLVED, "Password without an address"});
          return true;
        }
        const std::optional<TConfigAddress> a = parse_config_address(address);
        if (!a) {
          cfg.notes.push_back({place, TConfigNoteKind::UNRESOLVED,
                               "Password " + std::string(address) + ": not an address rou reads"});
          return true;
        }
        cfg.passwords.push_back({*a, place});
        return true;
      });
  if (trouble) {
    cfg.trouble = std::move(trouble);
  } else if (!has_address) {
    cfg.trouble = "rou: " + name + ": no Address line: not a Squish configuration";
  }
  return cfg;
}
