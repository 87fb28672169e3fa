// SPDX-License-Identifier: MIT
// Configuration keywords and how each moves addr_context.
#include "config.h"

#include <memory>
#include <string_view>
#include <vector>

#include "route_loader.h"
#include "run_end.h"
#include "tansel.h"

namespace {

// Keywords compare without regard to the case of A to Z; other bytes compare as they are.
bool is_keyword(std::string_view token, std::string_view keyword) {
  if (token.size() != keyword.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  return true;
}

class TConfigReader {
 public:
  TConfigReader(TFileOpener& files, TConfig& config, TNodeStore& store, TConsole& console)
      : files_(files), config_(config), store_(store), console_(console) {}

  void apply(std::string_view line) {
    if (line.empty() || line.front() == ';') return;
    std::string_view keyword;
    // A line of blanks and tabs alone has no keyword: skipped like an empty line.
    if (!next_token(line, keyword)) return;
    std::string_view rest = line;
    if (is_keyword(keyword, "mainaka")) {
      mainaka(rest);
    } else if (is_keyword(keyword, "links")) {
      addresses(rest, false);
    } else if (is_keyword(keyword, "nothub")) {
      addresses(rest, true);
    } else if (is_keyword(keyword, "aka")) {
      aka(rest);
    } else if (is_keyword(keyword, "readfile")) {
      load_route_file(files_, store_, std::string(argument(rest)), config_.main_aka,
                      config_.link_rules, console_);
    } else if (is_keyword(keyword, "writefile")) {
      config_.write_file_name = argument(rest);
    } else if (is_keyword(keyword, "treefile")) {
      config_.tree_file_name = argument(rest);
    } else if (is_keyword(keyword, "bidirlinks")) {
      config_.link_rules.bidir_links = true;
    } else if (is_keyword(keyword, "nominimize")) {
      config_.minimize = false;
    } else if (is_keyword(keyword, "strictlinks")) {
      config_.link_rules.strict_links = true;
    } else {
      console_.error_line(" Undefined keyword ", keyword);
    }
  }

 private:
  // The first argument; a missing one is the empty text.
  static std::string_view argument(std::string_view rest) {
    std::string_view token;
    return next_token(rest, token) ? token : std::string_view();
  }

  void require_main_aka() {
    if (!config_.main_aka_configured) main_aka_missing(console_);
  }

  void mainaka(std::string_view rest) {
    std::string_view token;
    if (!next_token(rest, token)) {
      console_.error_line("Error in main AKA");
      throw TRunEnd{TANSEL_MAIN_AKA_ERROR};
    }
    // The address is read over the previous main address, not over a fresh copy.
    config_.main_aka.parse(token);
    allow_all = true;
    set_addr_context(config_.main_aka);
    store_.find_node(config_.main_aka);
    config_.main_aka_configured = true;
  }

  // "links" and "nothub": each address reads from the one before it.
  void addresses(std::string_view rest, bool nothub) {
    require_main_aka();
    std::string_view token;
    while (next_token(rest, token)) {
      TAddress address;
      address.parse(token);
      set_addr_context(address);
      uint32_t node = store_.find_node(address);
      if (nothub) {
        store_[node].nothub_mark = true;
      } else {
        store_.add_link(TNodeStore::root, node, false);
      }
    }
    set_addr_context(config_.main_aka);
  }

  void aka(std::string_view rest) {
    require_main_aka();
    std::string_view source_text;
    std::string_view dest_text;
    if (!next_token(rest, source_text)) {
      console_.error_line("error in AKA source address token : ");
      return;
    }
    if (!next_token(rest, dest_text)) {
      console_.error_line("error in AKA dest address token : ");
      return;
    }
    // Both records start from the context before the line; the destination then takes
    // the parts its text leaves out from the source address.
    TAddress source;
    TAddress dest;
    source.parse(source_text);
    set_addr_context(source);
    dest.parse(dest_text);
    uint32_t source_node = store_.find_node(source);
    uint32_t dest_node = store_.find_node(dest);
    store_.set_alias(source_node, dest_node);
    set_addr_context(config_.main_aka);
  }

  TFileOpener& files_;
  TConfig& config_;
  TNodeStore& store_;
  TConsole& console_;
};

}  // namespace

void main_aka_missing(TConsole& console) {
  console.error_line("Main AKA not configured");
  throw TRunEnd{TANSEL_MAIN_AKA_ERROR};
}

std::string config_path(const std::vector<std::string>& args) {
  return args.size() == 1 ? args[0] : "tansel.cfg";
}

void read_config(TFileOpener& files, const std::string& path, TConfig& config, TNodeStore& store,
                 TConsole& console) {
  std::unique_ptr<TInputFile> file = files.open_input(path);
  if (!file) {
    console.error_line("Error, can`t open config file ", path);
    throw TRunEnd{TANSEL_FILE_FAILED};
  }
  TConfigReader reader(files, config, store, console);
  TTextLineReader lines(*file);
  std::string_view line;
  while (lines.next_line(line)) reader.apply(line);
}
