// SPDX-License-Identifier: MIT
// The reading of a fidogate configuration: fidogate.conf for the names of the passwd and
// packing files, then the packet passwords and the NetMail packing commands.
#include "fidogate_conf.h"

#include <functional>
#include <string_view>
#include <utility>

namespace {

using TWords = std::vector<std::string_view>;

class TFidogateReader {
 public:
  TFidogateReader(TFileOpener& files, TFidogateConf& conf)
      : files_(files), conf_(conf), chain_(files) {}

  void read(const std::string& name) {
    configdir_ = folder_of(name);
    bool has_address = false;
    read_file(name, nullptr, [&](const TWords& w, const TConfigPlace& place) {
      if (equal_ignoring_case(w[0], "Address")) {
        has_address = true;
      } else if (equal_ignoring_case(w[0], "ConfigDir") && w.size() > 1) {
        configdir_ = std::string(w[1]);
      } else if (equal_ignoring_case(w[0], "Passwd") && w.size() > 1) {
        passwd_ = {std::string(w[1]), place};
      } else if (equal_ignoring_case(w[0], "Packing") && w.size() > 1) {
        packing_ = {std::string(w[1]), place};
      }
    });
    if (conf_.trouble) return;
    if (!has_address) {
      conf_.trouble = "rou: " + name + ": no Address line: not a fidogate configuration";
      return;
    }
    conf_.passwd_file = file_name(passwd_.first, passwd_.second);
    if (!conf_.passwd_file.empty())
      read_file(conf_.passwd_file, nullptr, [&](auto& w, auto& p) { password(w, p); });
    if (conf_.trouble) return;
    conf_.packing_file = file_name(packing_.first, packing_.second);
    netmail_ = true;
    if (!conf_.packing_file.empty())
      read_file(conf_.packing_file, nullptr, [&](auto& w, auto& p) { packing(w, p); });
  }

 private:
  void note(const TConfigPlace& place, std::string text) {
    conf_.notes.push_back({place, TConfigNoteKind::UNRESOLVED, std::move(text)});
  }

  // The name a file name of the configuration reaches: %C put in, a relative name in the
  // configuration folder; empty, with a note, when another %-abbreviation is in it.
  std::string file_name(const std::string& written, const TConfigPlace& place) {
    std::string name;
    bool in_configdir = false;  // %C put it there
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] != '%' || i + 1 == written.size()) {
        name += written[i];
      } else if (written[i + 1] == 'C') {
        name += configdir_;
        in_configdir = true;
        ++i;
        // "%C/passwd" with the working folder, or a ConfigDir that ends in its separator:
        // no second separator.
        const bool ends =
            configdir_.empty() || configdir_.back() == '/' || configdir_.back() == '\\';
        if (ends && i + 1 < written.size() && (written[i + 1] == '/' || written[i + 1] == '\\')) {
          ++i;
        }
      } else {
        note(place, "the file name " + written + " depends on %" + written[i + 1] +
                        ", a folder of fidogate's build: not read");
        return {};
      }
    }
    return in_configdir ? name : name_in_folder(configdir_, name);
  }

  // Reads a file, giving each line's words to line; "include FILE" lines are followed.
  void read_file(const std::string& name, const TConfigPlace* from,
                 const std::function<void(const TWords&, const TConfigPlace&)>& line) {
    if (std::optional<std::string> trouble = chain_.enter(name, from)) {
      conf_.trouble = std::move(trouble);
      return;
    }
    std::optional<std::string> trouble =
        read_config_lines(files_, name, from, [&](std::string_view text, uint32_t number) {
          const std::string_view rest = skip_blanks(text);
          if (rest.empty() || rest.front() == '#') return true;
          TWords words;
          std::string_view left = rest, word;
          while (next_config_word(left, word)) words.push_back(word);
          const TConfigPlace place{name, number};
          if (equal_ignoring_case(words[0], "include")) {
            if (words.size() < 2) {
              note(place, "include without a file name");
            } else {
              read_file(file_name(std::string(words[1]), place), &place, line);
            }
          } else {
            line(words, place);
          }
          return !conf_.trouble;
        });
    if (trouble && !conf_.trouble) conf_.trouble = std::move(trouble);
    chain_.leave();
  }

  void password(const TWords& w, const TConfigPlace& place) {
    if (!equal_ignoring_case(w[0], "packet")) return;
    if (w.size() < 2) {
      note(place, "packet without a node");
      return;
    }
    const std::optional<TConfigAddress> address = parse_config_address(w[1]);
    if (!address) {
      note(place, "packet " + std::string(w[1]) + ": not an address rou reads");
      return;
    }
    conf_.packet_passwords.push_back({*address, place});
  }

  void packing(const TWords& w, const TConfigPlace& place) {
    if (equal_ignoring_case(w[0], "EchoMail") || equal_ignoring_case(w[0], "NetMail")) {
      netmail_ = equal_ignoring_case(w[0], "NetMail");
      return;
    }
    const bool pack = equal_ignoring_case(w[0], "pack");
    const bool to_target = equal_ignoring_case(w[0], "rpack") || equal_ignoring_case(w[0], "fpack");
    const bool dirpack = equal_ignoring_case(w[0], "dirpack");
    if (!netmail_ || !(pack || to_target || dirpack)) return;
    TFidogatePacking command;
    command.command = std::string(w[0]);
    command.place = place;
    size_t at = dirpack ? 2 : 1;  // dirpack DIR NAME NODES
    if (at < w.size()) command.archiver = std::string(w[at]);
    ++at;
    std::optional<TConfigPattern> context;
    if (to_target) {
      if (at >= w.size()) {
        note(place, command.command + " without a node to pack for");
        return;
      }
      command.target = parse_config_address(w[at]);
      if (!command.target) {
        note(place, command.command + " for " + std::string(w[at]) + ": not an address rou reads");
        return;
      }
      context = TConfigPattern{command.target->zone, command.target->net, command.target->node,
                               command.target->point};
      ++at;
    }
    for (; at < w.size(); ++at) {
      const std::optional<TConfigPattern> p =
          parse_config_pattern(w[at], "*", "all", context ? &*context : nullptr);
      if (!p) {
        note(place, command.command + " " + std::string(w[at]) + ": not an address rou reads");
        continue;
      }
      command.nodes.push_back(*p);
      context = p;
    }
    conf_.packing.push_back(std::move(command));
  }

  TFileOpener& files_;
  TFidogateConf& conf_;
  TIncludeChain chain_;
  std::string configdir_;
  std::pair<std::string, TConfigPlace> passwd_{"passwd", {}};
  std::pair<std::string, TConfigPlace> packing_{"packing", {}};
  bool netmail_ = true;  // in packing: outside an EchoMail part
};

}  // namespace

TFidogateConf read_fidogate_conf(TFileOpener& files, const std::string& name) {
  TFidogateConf conf;
  TFidogateReader(files, conf).read(name);
  return conf;
}

const TFidogatePacking* fidogate_packing_of(const TFidogateConf& conf,
                                            const TConfigAddress& address) {
  for (const TFidogatePacking& command : conf.packing) {
    for (const TConfigPattern& p : command.nodes) {
      if (p.covers(address)) return &command;
    }
  }
  return nullptr;
}
