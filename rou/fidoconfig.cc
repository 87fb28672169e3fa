// SPDX-License-Identifier: MIT
// The reading of a fidoconfig configuration, line by line as its own reader goes: the
// conditionals, set, include and commentChar first, on the line with its comment cut off;
// then, where the conditions hold, the keyword line with its variables put in.
#include "fidoconfig.h"

#include <algorithm>
#include <utility>

namespace {

// How deep includes may nest: far more than any configuration has, few enough for the
// reader's stack.
constexpr int INCLUDE_DEPTH_MAX = 64;

// The separators of a file name's parts, the system's own first.
#ifdef _WIN32
constexpr std::string_view SEPARATORS = "\\/";
#else
constexpr std::string_view SEPARATORS = "/";
#endif

bool separator(char c) { return SEPARATORS.find(c) != std::string_view::npos; }

// A name the tosser reads from the folder it runs in: one that does not start at a root.
bool relative_name(std::string_view name) {
  const bool rooted = !name.empty() && separator(name.front());
#ifdef _WIN32
  const bool on_drive = name.size() >= 3 && name[1] == ':' && separator(name[2]);
#else
  const bool on_drive = false;
#endif
  return !rooted && !on_drive;
}

// The name without empty and "." parts, and without a part that ".." follows: names that
// differ only so reach one file. The parts are joined with '/'.
std::string normal_name(std::string_view name) {
  const bool rooted = !name.empty() && separator(name.front());
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    const size_t end = std::min(name.find_first_of(SEPARATORS), name.size());
    const std::string_view part = name.substr(0, end);
    name.remove_prefix(std::min(end + 1, name.size()));
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !rooted || !parts.empty()) {
      parts.push_back(part);
    }
  }
  std::string text = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '/';
    text += parts[i];
  }
  return text.empty() ? "." : text;
}

// The characters commentChar accepts.
constexpr std::string_view COMMENT_CHARACTERS = "!#$%;";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower(c);
  return s;
}

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool space(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_spaces(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The line without its comment: from the comment character at its start, or after a blank
// or tab, to its end; blanks at the end go too.
std::string_view strip_comment(std::string_view text, char comment) {
  if (!text.empty() && text.front() == comment) return {};
  for (size_t at = text.find(comment, 1); at != std::string_view::npos;
       at = text.find(comment, at + 1)) {
    if (space(text[at - 1])) {
      text = text.substr(0, at);
      break;
    }
  }
  return trim_end(text);
}

// Three answers to a condition: rou may not know it.
enum class TTruth { NO, YES, UNKNOWN };

TTruth negation(TTruth t) {
  if (t == TTruth::UNKNOWN) return t;
  return t == TTruth::YES ? TTruth::NO : TTruth::YES;
}

// One open if: whether its current branch is read, and whether an earlier one was.
struct TCondition {
  TTruth state = TTruth::YES;
  TTruth was_true = TTruth::YES;
  bool in_else = false;
  TConfigPlace place;
};

// A line with its variables and commands put in, as far as rou knows them.
struct TExpansion {
  std::string text;
  bool unresolved = false;
  size_t unresolved_at = 0;  // where in text the first unknown part would be
  std::string what;          // that part: "[name]" or "`command`"
};

class TFidoReader {
 public:
  TFidoReader(TFileOpener& files, const TFidoconfigSettings& settings, TFidoconfig& config)
      : files_(files), settings_(settings), config_(config) {}

  void read(const std::string& name) {
    // [configdir]: the main file's folder with the separator after it, or the working folder.
    const size_t cut = name.find_last_of(SEPARATORS);
    const std::string configdir =
        cut == std::string::npos ? std::string(".") + SEPARATORS.front() : name.substr(0, cut + 1);
    for (const char* escape : {"[", "`", "\"", "'", "#"}) variables_[escape] = escape;
    variables_["os"] = settings_.os;
    variables_["module"] = settings_.module;
    variables_["configdir"] = configdir;
    read_file(name, nullptr);
    if (config_.trouble) return;
    for (const TCondition& open : conditions_) {
      note(open.place, TConfigNoteKind::NO_ENDIF, "an if that no endif closes");
    }
  }

 private:
  struct TOpenFile {
    std::string name;  // normal_name
    std::optional<TFileKey> key;
    bool conditional = false;  // included in a branch of a condition rou could not evaluate
  };

  void note(const TConfigPlace& place, TConfigNoteKind kind, std::string text) {
    config_.notes.push_back({place, kind, std::move(text)});
  }

  // Whether the lines are read: no open condition is false.
  bool active() const {
    return std::ranges::none_of(conditions_,
                                [](const TCondition& c) { return c.state == TTruth::NO; });
  }

  // Notes a condition rou cannot evaluate, unless the first levels of conditions already
  // hide it: then neither branch is read.
  void unknown_condition(const TConfigPlace& place, std::string text, size_t levels) {
    for (size_t i = 0; i < levels && i < conditions_.size(); ++i) {
      if (conditions_[i].state == TTruth::NO) return;
    }
    note(place, TConfigNoteKind::UNRESOLVED, std::move(text));
  }

  // Whether the lines are read only perhaps: some open condition is unknown.
  bool uncertain() const {
    return std::ranges::any_of(conditions_,
                               [](const TCondition& c) { return c.state == TTruth::UNKNOWN; });
  }

  // Whether two names reach one file: the same key, or without keys the same name.
  static bool same_file(const TOpenFile& a, const TOpenFile& b) {
    if (a.key && b.key) return *a.key == *b.key;
    return a.name == b.name;
  }

  TOpenFile identify(const std::string& name) const {
    return {normal_name(name), files_.key_of(name), uncertain()};
  }

  // The name a relative include name is read by.
  std::string in_tosser_folder(const std::string& name) const {
    const std::string& folder = settings_.tosser_folder;
    if (folder.empty() || !relative_name(name)) return name;
    return separator(folder.back()) ? folder + name : folder + '/' + name;
  }

  // What a variable holds: none when rou cannot know it; an empty text when it is not set.
  std::optional<std::string> variable(const std::string& name, bool& defined) const {
    auto it = variables_.find(lower_text(name));
    if (it != variables_.end()) {
      defined = true;
      return it->second;
    }
    if (!settings_.environment) return std::nullopt;
    auto env = settings_.environment->find(name);
    defined = env != settings_.environment->end();
    return defined ? env->second : std::string();
  }

  TExpansion expand(std::string_view line) const {
    TExpansion e;
    const bool commands = settings_.os == "UNIX" || settings_.os == "OS/2";
    auto unknown = [&e](std::string what) {
      if (e.unresolved) return;
      e.unresolved = true;
      e.unresolved_at = e.text.size();
      e.what = std::move(what);
    };
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      size_t close = std::string_view::npos;
      if (c == '`' && commands) close = line.find('`', i + 1);
      if (c == '[') close = line.find(']', i + 1);
      if (close == std::string_view::npos) {
        e.text += c;
        continue;
      }
      const std::string_view inside = line.substr(i + 1, close - i - 1);
      if (c == '`') {
        // The tosser runs it and puts in its output: rou never runs it.
        unknown("`" + std::string(inside) + "`");
      } else {
        bool defined = false;
        const std::optional<std::string> value = variable(std::string(inside), defined);
        if (value) {
          e.text += *value;
        } else {
          unknown("[" + std::string(inside) + "]");
        }
      }
      i = close;
    }
    return e;
  }

  // if, elseif: [not] LEFT op RIGHT, with op one of == != =~ !~ outside double quotes.
  TTruth condition(std::string_view text, const TConfigPlace& place, size_t levels) {
    text = skip_spaces(text);
    bool yes = true;
    if (starts_ignoring_case(text, "not ")) {
      yes = false;
      text = skip_spaces(text.substr(4));
    }
    size_t op = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '\\' && (text[i + 1] == '\\' || text[i + 1] == '"')) {
        ++i;
      } else if (text[i] == '"') {
        quoted = !quoted;
      } else if (!quoted && (text[i] == '=' || text[i] == '!') &&
                 (text[i + 1] == '=' || text[i + 1] == '~')) {
        op = i;
        break;
      }
    }
    if (op == std::string_view::npos) {
      note(place, TConfigNoteKind::REFUSED, "an if without ==, !=, =~ or !~");
      return yes ? TTruth::YES : TTruth::NO;
    }
    if (text[op + 1] == '~') {
      // Versions of the tosser answer a pattern comparison differently.
      unknown_condition(
          place, "rou does not evaluate the pattern comparisons =~ and !~: both branches read",
          levels);
      return TTruth::UNKNOWN;
    }
    if (text[op] == '!') yes = !yes;
    const std::string_view left = trim_end(text.substr(0, op));
    const std::string_view right = trim_end(skip_spaces(text.substr(op + 2)));
    if (!equal_ignoring_case(left, right)) yes = !yes;
    return yes ? TTruth::YES : TTruth::NO;
  }

  // The truth of an if or elseif line whose expression starts at from, under the first
  // levels of open conditions.
  TTruth expression_of(std::string_view str, size_t from, const TConfigPlace& place,
                       size_t levels) {
    const TExpansion e = expand(str);
    if (e.unresolved) {
      unknown_condition(place, "the condition depends on " + e.what + ": both branches read",
                        levels);
      return TTruth::UNKNOWN;
    }
    return condition(std::string_view(e.text).substr(std::min(from, e.text.size())), place, levels);
  }

  void misplaced(const TConfigPlace& place, std::string_view what) {
    note(place, TConfigNoteKind::REFUSED, "misplaced " + std::string(what));
  }

  // if, ifdef, ifndef, elseif, elif, else, endif; false for any other line.
  bool conditional(std::string_view str, const TConfigPlace& place) {
    if (starts_ignoring_case(str, "if ")) {
      const TTruth t = expression_of(str, 3, place, conditions_.size());
      conditions_.push_back({t, t, false, place});
      return true;
    }
    if (starts_ignoring_case(str, "ifdef ") || starts_ignoring_case(str, "ifndef ")) {
      const bool negated = lower(str[2]) == 'n';
      const TExpansion e = expand(str);
      const std::string_view name = skip_spaces(
          trim_end(std::string_view(e.text).substr(std::min<size_t>(6, e.text.size()))));
      TTruth t = TTruth::UNKNOWN;
      if (e.unresolved) {
        unknown_condition(place, "the condition depends on " + e.what + ": both branches read",
                          conditions_.size());
      } else if (name.empty()) {
        note(place, TConfigNoteKind::REFUSED, "ifdef without a variable name");
        return true;
      } else {
        bool defined = false;
        if (variable(std::string(name), defined)) {
          t = defined ? TTruth::YES : TTruth::NO;
          if (negated) t = negation(t);
        } else {
          unknown_condition(
              place,
              "the condition depends on the variable " + std::string(name) + ": both branches read",
              conditions_.size());
        }
      }
      conditions_.push_back({t, t, false, place});
      return true;
    }
    if (starts_ignoring_case(str, "elseif ") || starts_ignoring_case(str, "elif ")) {
      if (conditions_.empty() || conditions_.back().in_else) {
        misplaced(place, "elseif");
        return true;
      }
      TCondition& c = conditions_.back();
      if (c.was_true == TTruth::YES) {
        c.state = TTruth::NO;
        return true;
      }
      const TTruth t = expression_of(str, str.find(' '), place, conditions_.size() - 1);
      if (c.was_true == TTruth::NO) {
        c.state = c.was_true = t;
      } else {
        // An earlier branch may have been taken.
        c.state = t == TTruth::NO ? TTruth::NO : TTruth::UNKNOWN;
        c.was_true = t == TTruth::YES ? TTruth::YES : TTruth::UNKNOWN;
      }
      return true;
    }
    if (starts_ignoring_case(str, "else")) {
      if (conditions_.empty() || conditions_.back().in_else) {
        misplaced(place, "else");
        return true;
      }
      TCondition& c = conditions_.back();
      c.in_else = true;
      c.state = negation(c.was_true);
      return true;
    }
    if (starts_ignoring_case(str, "endif")) {
      if (conditions_.empty()) {
        misplaced(place, "endif");
      } else {
        conditions_.pop_back();
      }
      return true;
    }
    return false;
  }

  void set(std::string_view str, const TConfigPlace& place) {
    const TExpansion e = expand(str);
    const std::string_view text = e.text;
    const size_t equals = text.find('=', 4);
    if (equals == std::string_view::npos) {
      note(place, TConfigNoteKind::REFUSED, "set without =");
      return;
    }
    const std::string name = lower_text(skip_spaces(trim_end(text.substr(4, equals - 4))));
    std::string_view value = skip_spaces(text.substr(equals + 1));
    if (!value.empty() && value.front() == '"') {
      // Up to the first double quote after the opening one that no backslash escapes.
      size_t end = 1;
      while (end < value.size() && !(value[end] == '"' && value[end - 1] != '\\')) ++end;
      value = value.substr(1, end - 1);
    }
    if (e.unresolved || uncertain()) {
      variables_[name] = std::nullopt;
    } else if (value.empty()) {
      variables_.erase(name);
    } else {
      variables_[name] = std::string(value);
    }
  }

  void comment_character(std::string_view str) {
    const std::string_view rest = skip_spaces(str.substr(11));
    if (rest.empty() || COMMENT_CHARACTERS.find(rest.front()) == std::string_view::npos) return;
    variables_.erase(std::string(1, comment_));
    comment_ = rest.front();
    variables_[std::string(1, comment_)] = std::string(1, comment_);
  }

  void include(std::string_view str, const TConfigPlace& place, int depth) {
    const TExpansion e = expand(str);
    const std::string name(trim_end(skip_spaces(std::string_view(e.text).substr(7))));
    if (e.unresolved) {
      note(place, TConfigNoteKind::UNRESOLVED,
           "the include name depends on " + e.what + ": not read");
      return;
    }
    if (name.empty()) {
      note(place, TConfigNoteKind::REFUSED, "include without a file name");
      return;
    }
    if (relative_name(name) && settings_.tosser_folder.empty()) {
      note(
          place, TConfigNoteKind::RELATIVE_INCLUDE,
          "the relative include name " + name + ": the tosser reads it from the folder it runs in");
    }
    const std::string file = in_tosser_folder(name);
    const TOpenFile opened = identify(file);
    for (const TOpenFile& open : open_) {
      if (same_file(open, opened)) {
        config_.trouble = "rou: " + place.file + ":" + std::to_string(place.line) +
                          ": the include of " + name + " makes a loop";
        return;
      }
    }
    for (const TOpenFile& seen : seen_) {
      if (same_file(seen, opened)) {
        // Two branches of a condition may each include the file: the tosser reads one.
        if (!seen.conditional && !uncertain()) {
          note(place, TConfigNoteKind::REFUSED, name + " is included more than once");
        }
        return;
      }
    }
    if (depth >= INCLUDE_DEPTH_MAX) {
      config_.trouble = "rou: " + place.file + ":" + std::to_string(place.line) +
                        ": includes nested more than " + std::to_string(INCLUDE_DEPTH_MAX) +
                        " deep";
      return;
    }
    TFidoEntry entry;
    entry.kind = TFidoEntry::TKind::INCLUDE;
    entry.place = place;
    entry.conditional = uncertain();
    entry.file = file;
    if (!settings_.routes_file.empty()) {
      entry.routes = same_file(opened, identify(in_tosser_folder(settings_.routes_file)));
    }
    config_.entries.push_back(entry);
    if (entry.routes) {
      seen_.push_back(opened);
      return;
    }
    read_file(file, &place, depth + 1, config_.entries.size() - 1);
  }

  void keyword_line(std::string_view str, const TConfigPlace& place) {
    // The tosser cuts blanks, tabs and 0xFE bytes off the front, and the comment again.
    while (!str.empty() && (space(str.front()) || str.front() == '\xFE')) str.remove_prefix(1);
    str = strip_comment(str, comment_);
    if (str.empty()) return;
    const TExpansion e = expand(str);
    const std::string_view text = e.text;
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
      if (e.unresolved) {
        note(place, TConfigNoteKind::UNRESOLVED, "the keyword depends on " + e.what + ": not read");
      }
      return;
    }
    const size_t end = std::min(text.find_first_of(" \t", start), text.size());
    if (e.unresolved && e.unresolved_at <= end) {
      note(place, TConfigNoteKind::UNRESOLVED, "the keyword depends on " + e.what + ": not read");
      return;
    }
    const std::string keyword = lower_text(text.substr(start, end - start));
    // The rest of the line: after the one separator that ends the keyword, from its first
    // character other than a blank or tab; none when the keyword ends the line.
    const std::optional<std::string_view> rest =
        end < text.size() ? std::optional(skip_spaces(text.substr(end + 1))) : std::nullopt;
    if (keyword == "link") {
      link(rest, place);
    } else if (keyword == "aka") {
      aka(rest, e, place);
    } else if (keyword == "linkdefaults") {
      if (e.unresolved) {
        note(place, TConfigNoteKind::UNRESOLVED, "linkdefaults depends on " + e.what);
        return;
      }
      if (!rest || equal_ignoring_case(*rest, "begin")) {
        describing_defaults_ = true;
      } else if (equal_ignoring_case(*rest, "end")) {
        describing_defaults_ = false;
      } else if (equal_ignoring_case(*rest, "destroy")) {
        describing_defaults_ = false;
        default_aka_.reset();
      } else {
        note(place, TConfigNoteKind::REFUSED, "linkdefaults takes begin, end or destroy");
      }
    }
  }

  void link(const std::optional<std::string_view>& name, const TConfigPlace& place) {
    if (!name || name->empty()) {
      note(place, TConfigNoteKind::REFUSED, "link without a name");
      return;
    }
    describing_defaults_ = false;
    config_.links.push_back({std::string(*name), place, uncertain()});
    if (default_aka_) {
      TFidoEntry entry;
      entry.place = place;
      entry.conditional = uncertain();
      entry.link = config_.links.size() - 1;
      entry.address = *default_aka_;
      config_.entries.push_back(entry);
    }
  }

  void aka(const std::optional<std::string_view>& text, const TExpansion& e,
           const TConfigPlace& place) {
    if (!describing_defaults_ && config_.links.empty()) {
      note(place, TConfigNoteKind::REFUSED, "aka before any link");
      return;
    }
    std::optional<TConfigAddress> address;
    if (e.unresolved) {
      note(place, TConfigNoteKind::UNRESOLVED,
           "the aka depends on " + e.what + ": the link's address is unknown");
    } else {
      address = parse_config_address(text.value_or(std::string_view()));
      if (!address) {
        note(place, TConfigNoteKind::UNRESOLVED,
             "the aka " + std::string(text.value_or(std::string_view())) +
                 ": not an address rou reads");
      }
    }
    if (describing_defaults_) {
      default_aka_ = address;
      return;
    }
    TFidoEntry entry;
    entry.place = place;
    entry.conditional = uncertain();
    entry.link = config_.links.size() - 1;
    entry.address = address;
    config_.entries.push_back(entry);
  }

  bool line(std::string_view raw, const TConfigPlace& place, int depth) {
    const std::string_view str = strip_comment(skip_spaces(raw), comment_);
    if (conditional(str, place) || !active()) return true;
    if (starts_ignoring_case(str, "set ")) {
      set(str, place);
    } else if (starts_ignoring_case(str, "include")) {
      include(str, place, depth);
    } else if (starts_ignoring_case(str, "commentchar") && str.size() > 11 && space(str[11])) {
      comment_character(str);
    } else {
      keyword_line(raw, place);
    }
    return !config_.trouble;
  }

  // Reads a file; include_entry, when given, is the entry of its include, which becomes the
  // entry of the file rou writes when the file's first line is rou's.
  void read_file(const std::string& name, const TConfigPlace* from, int depth = 0,
                 std::optional<size_t> include_entry = std::nullopt) {
    open_.push_back(identify(name));
    const bool detect = include_entry && settings_.routes_file.empty();
    std::optional<std::string> trouble =
        read_config_lines(files_, name, from, [&](std::string_view text, uint32_t number) {
          if (detect && number == 1 && text == ROU_HPT_HEADER) {
            config_.entries[*include_entry].routes = true;
            return false;
          }
          return line(text, {name, number}, depth);
        });
    if (trouble && !config_.trouble) config_.trouble = std::move(trouble);
    seen_.push_back(open_.back());
    open_.pop_back();
  }

  TFileOpener& files_;
  const TFidoconfigSettings& settings_;
  TFidoconfig& config_;
  // The variables by their name in lower case: none for a value rou cannot know.
  std::map<std::string, std::optional<std::string>> variables_;
  std::vector<TCondition> conditions_;
  std::vector<TOpenFile> open_;  // the files being read, the main one first
  std::vector<TOpenFile> seen_;  // the files read to their end, and the file rou writes
  char comment_ = '#';
  bool describing_defaults_ = false;
  std::optional<TConfigAddress> default_aka_;
};

}  // namespace

TFidoconfig read_fidoconfig(TFileOpener& files, const std::string& name,
                            const TFidoconfigSettings& settings) {
  TFidoconfig config;
  TFidoReader(files, settings, config).read(name);
  return config;
}

std::optional<size_t> routes_include(const TFidoconfig& config) {
  for (size_t i = 0; i < config.entries.size(); ++i) {
    if (config.entries[i].kind == TFidoEntry::TKind::INCLUDE && config.entries[i].routes) return i;
  }
  return std::nullopt;
}

std::vector<std::optional<TConfigAddress>> link_addresses_at(const TFidoconfig& config,
                                                             size_t end) {
  std::vector<std::optional<TConfigAddress>> addresses(config.links.size());
  for (size_t i = 0; i < end && i < config.entries.size(); ++i) {
    const TFidoEntry& entry = config.entries[i];
    if (entry.kind == TFidoEntry::TKind::LINK_ADDRESS) addresses[entry.link] = entry.address;
  }
  return addresses;
}
