// SPDX-License-Identifier: MIT
// Fuzz target: rou check's readers of the tossers' configurations, on a configuration of the
// input's bytes and the files it includes, every file held in memory.
//
// Input: a settings byte, then the configuration "cfg", then for every further file the
// bytes 0x00 0xFF, its name, a line feed and its bytes. The settings byte: bits 5 to 7,
// when not 0, read cfg as SBBSecho's (1), fidogate's (2), Squish's (3) or ENiGMA's (4 and
// up) configuration; else bit 0 reads it as CrashMail's (else as a fidoconfig); bit 1 names
// the file rou writes (routes.inc); bit 2 gives the tosser's environment (HOST=a); bit 3 the
// tosser's folder (/t); bit 4 makes the tosser's system WIN.
//
// What must hold: nothing is written; only cfg and the files its includes name are opened
// (for fidogate: and the passwd and packing files it names); the trouble and every note
// are one line with a place; every entry names a link that exists; every address reads
// back from its text; every pattern covers the address its numbers make; the same input
// reads the same twice.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "../fuzz_input.h"
#include "crashmail_prefs.h"
#include "enigma_config.h"
#include "fidoconfig.h"
#include "fidogate_conf.h"
#include "memory_files.h"
#include "sbbsecho_ini.h"
#include "squish_cfg.h"

namespace {

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos;
}

void check_address(const TConfigAddress& a) {
  check(parse_config_address(config_address_text(a)) == a);
}

void check_notes(const std::vector<TConfigNote>& notes, const std::optional<std::string>& trouble) {
  for (const TConfigNote& note : notes) {
    check(!note.place.file.empty() && note.place.line >= 1 && one_line(note.text));
  }
  if (trouble) check(trouble->starts_with("rou: ") && one_line(*trouble));
}

// A pattern covers the address made of its numbers, a wildcard part taken as 1.
void check_pattern(const TConfigPattern& p) {
  auto number = [](int32_t n) { return n == CONFIG_ANY ? 1 : n; };
  check(p.covers({number(p.zone), number(p.net), number(p.node), number(p.point), ""}));
  for (int32_t part : {p.zone, p.net, p.node, p.point}) {
    check(part == CONFIG_ANY || (part >= 0 && part <= CONFIG_NUMBER_MAX));
  }
}

// The place of a file's line: a name and a line from 1.
void check_place(const TConfigPlace& place) { check(!place.file.empty() && place.line >= 1); }

// The readings of the other tossers: the same rules, and the same reading twice.
void check_other_tosser(int reader, const TMemoryFiles& given) {
  TMemoryFiles files;
  files.files = given.files;
  std::string text;  // the reading as one text, to compare two readings
  auto read = [&](TMemoryFiles& from) {
    std::string s;
    if (reader == 1) {
      const TSbbsechoIni ini = read_sbbsecho_ini(from, "cfg");
      check_notes(ini.notes, ini.trouble);
      for (const TSbbsechoNode& n : ini.nodes) {
        check_pattern(n.address);
        check_place(n.place);
        check(n.text.starts_with("[") && n.text.ends_with("]") && one_line(n.text));
        if (n.route) check_address(*n.route);
        s += n.text + std::to_string(n.place.line) + "\n";
      }
      if (ini.no_bso) check_place(*ini.no_bso);
      for (const TConfigNote& n : ini.notes) s += n.text + "\n";
      s += ini.trouble.value_or("-");
    } else if (reader == 2) {
      const TFidogateConf conf = read_fidogate_conf(from, "cfg");
      check_notes(conf.notes, conf.trouble);
      for (const TFidogatePassword& p : conf.packet_passwords) {
        check_address(p.address);
        check_place(p.place);
        s += config_address_text(p.address) + "\n";
      }
      for (const TFidogatePacking& p : conf.packing) {
        check_place(p.place);
        if (p.target) check_address(*p.target);
        for (const TConfigPattern& n : p.nodes) check_pattern(n);
        s += p.command + std::to_string(p.nodes.size()) + "\n";
      }
      s += conf.trouble.value_or("-");
    } else if (reader == 3) {
      const TSquishCfg cfg = read_squish_cfg(from, "cfg");
      check_notes(cfg.notes, cfg.trouble);
      for (const TSquishPassword& p : cfg.passwords) {
        check_address(p.address);
        s += config_address_text(p.address) + "\n";
      }
      check(from.opened.size() == 1);
      s += cfg.trouble.value_or("-");
    } else {
      const TEnigmaConfig config = read_enigma_config(from, "cfg");
      check_notes(config.notes, config.trouble);
      for (const TEnigmaNode& n : config.nodes) {
        check_pattern(n.pattern);
        check_place(n.place);
        check(parse_enigma_pattern(n.key) == n.pattern);
        s += n.key + "\n";
      }
      s += config.trouble.value_or("-");
    }
    check(from.created.empty());
    return s;
  };
  text = read(files);
  TMemoryFiles again;
  again.files = given.files;
  check(read(again) == text);
}

// The reading as one text, to compare two readings.
std::string fido_text(const TFidoconfig& c) {
  std::string s = c.trouble.value_or("-") + "\n";
  for (const TFidoEntry& e : c.entries) {
    s += e.place.file + ":" + std::to_string(e.place.line) + " " + std::to_string(e.link) + " " +
         (e.address ? config_address_text(*e.address) : "none") + " " + e.file +
         (e.routes ? " rou" : "") + (e.conditional ? "?" : "") + "\n";
  }
  for (const TConfigNote& n : c.notes)
    s += n.place.file + ":" + std::to_string(n.place.line) + n.text + "\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput input(data, size);
  const uint8_t settings_byte = input.byte();
  TMemoryFiles files;
  constexpr std::string_view SEPARATOR("\0\xFF", 2);
  std::string_view rest = input.rest();
  size_t cut = rest.find(SEPARATOR);
  files.files["cfg"] = rest.substr(0, cut);
  while (cut != std::string_view::npos) {
    rest.remove_prefix(cut + SEPARATOR.size());
    cut = rest.find(SEPARATOR);
    const std::string_view file = rest.substr(0, cut);
    const size_t feed = file.find('\n');
    if (feed == std::string_view::npos || feed == 0) continue;
    files.files[std::string(file.substr(0, feed))] = file.substr(feed + 1);
  }

  if (const int reader = settings_byte >> 5; reader != 0) {
    check_other_tosser(reader, files);
    return 0;
  }
  if (settings_byte & 1) {
    const TCrashmailPrefs prefs = read_crashmail_prefs(files, "cfg");
    check_notes(prefs.notes, prefs.trouble);
    uint32_t last = 0;
    for (const TCrashmailAddress& a : prefs.akas) {
      check(a.line > last && a.address.domain.empty());
      check_address(a.address);
      last = a.line;
    }
    for (const TCrashmailAddress& a : prefs.nodes) check_address(a.address);
    check(files.opened.size() == 1 && files.created.empty());
    return 0;
  }

  TFidoconfigSettings settings;
  settings.os = settings_byte & 16 ? "WIN" : "UNIX";
  if (settings_byte & 2) settings.routes_file = "routes.inc";
  if (settings_byte & 4) settings.environment = std::map<std::string, std::string>{{"HOST", "a"}};
  if (settings_byte & 8) settings.tosser_folder = "/t";
  const TFidoconfig config = read_fidoconfig(files, "cfg", settings);
  check_notes(config.notes, config.trouble);
  std::set<std::string> may_open = {"cfg"};
  for (const TFidoEntry& e : config.entries) {
    check(!e.place.file.empty() && e.place.line >= 1);
    if (e.kind == TFidoEntry::TKind::INCLUDE) {
      check(!e.file.empty());
      may_open.insert(e.file);
    } else {
      check(e.link < config.links.size());
      if (e.address) check_address(*e.address);
    }
  }
  for (const std::string& name : files.opened) check(may_open.contains(name));
  check(files.created.empty());
  const std::optional<size_t> at = routes_include(config);
  if (at) check(config.entries[*at].routes);
  check(link_addresses_at(config, at.value_or(config.entries.size())).size() ==
        config.links.size());
  TMemoryFiles again;
  again.files = files.files;
  check(fido_text(read_fidoconfig(again, "cfg", settings)) == fido_text(config));
  return 0;
}
