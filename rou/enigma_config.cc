// SPDX-License-Identifier: MIT
// The reading of an ENiGMA½ configuration: a small Hjson reader that walks the whole
// document and keeps the keys of scannerTossers.ftn_bso.nodes and the top-level includes.
#include "enigma_config.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// How deep objects and arrays may nest: far more than any configuration has, few enough
// for the reader's stack.
constexpr size_t HJSON_DEPTH_MAX = 100;

// A string value of the top-level includes array.
struct TIncludeName {
  std::string name;
  TConfigPlace place;
};

// What the walk of one file found.
struct TWalk {
  bool ftn_bso = false;  // scannerTossers.ftn_bso is there
  std::vector<TEnigmaNode> nodes;
  std::vector<TIncludeName> includes;
  std::optional<std::string> trouble;
};

bool is_punctuator(char c) {
  return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A JSON number, as Hjson takes one in a quoteless value.
bool is_number(std::string_view t) {
  size_t i = 0;
  auto digits = [&]() {
    const size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The step into an array in a path of keys: no key, as a key holds no control byte.
constexpr std::string_view ELEMENT = "\x01";

class THjsonWalker {
 public:
  THjsonWalker(std::string_view text, const std::string& file, TWalk& walk)
      : text_(text), file_(file), walk_(walk) {}

  void walk() {
    skip();
    if (at_ == text_.size()) return;
    if (peek() == '{') {
      ++at_;
      members('}', 1);
    } else if (peek() == '[') {
      fail("an array where the configuration object begins");
      return;
    } else {
      members('\0', 1);
    }
    if (walk_.trouble) return;
    skip();
    if (at_ != text_.size()) fail("text after the configuration object");
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void fail(const char* what) { fail_at(line_, what); }

  void fail_at(uint32_t line, const std::string& what) {
    if (!walk_.trouble) {
      walk_.trouble = "rou: " + file_ + ":" + std::to_string(line) + ": " + what +
                      ": not an Hjson configuration";
    }
    at_ = text_.size();
  }

  // An object or array that the end of the text leaves open: most often a quoteless value
  // before it took its closing bracket, as Hjson reads such a value to the end of its line.
  void unclosed(uint32_t line, const char* what) {
    std::string text = what;
    if (bracket_taken_ != 0) {
      text += " (the quoteless value on line " + std::to_string(bracket_taken_) +
              " runs to the end of the line, its bracket too)";
    }
    fail_at(line, text);
  }

  void advance(size_t count) {
    for (size_t i = 0; i < count && at_ < text_.size(); ++i) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  // Blanks, line ends and comments.
  void skip() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (is_space(c)) {
        advance(1);
      } else if (c == '#' || text_.substr(at_, 2) == "//") {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        const size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) {
          fail("a comment that no */ ends");
          return;
        }
        advance(end + 2 - at_);
      } else {
        return;
      }
    }
  }

  // A string in quote (" or '), with JSON's escapes; at_ is on the opening quote.
  std::string quoted() {
    const char quote = text_[at_];
    advance(1);
    std::string s;
    while (at_ < text_.size() && text_[at_] != quote) {
      char c = text_[at_];
      if (c == '\n') {
        fail("a line end inside a quoted string");
        return s;
      }
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        switch (text_[at_]) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          default:
            c = text_[at_];  // \" \' \\ \/, and \u kept as its letter
        }
      }
      s += c;
      ++at_;
    }
    if (at_ == text_.size()) {
      fail("a quoted string that does not end");
      return s;
    }
    ++at_;
    return s;
  }

  std::string key() {
    const char c = peek();
    if (c == '"' || c == '\'') return quoted();
    const size_t from = at_;
    while (at_ < text_.size() && !is_space(text_[at_]) && !is_punctuator(text_[at_])) ++at_;
    if (at_ == from) fail("a key expected");
    return std::string(text_.substr(from, at_ - from));
  }

  // The members of an object up to close ('\0': the end of the text, for an object
  // without its braces).
  void members(char close, size_t depth) {
    if (depth > HJSON_DEPTH_MAX) {
      fail("objects nested too deep");
      return;
    }
    const uint32_t open_line = line_;
    while (!walk_.trouble) {
      skip();
      if (at_ == text_.size()) {
        if (close != '\0') unclosed(open_line, "an object that no } ends");
        return;
      }
      if (peek() == close) {
        ++at_;
        return;
      }
      if (peek() == ',') {
        ++at_;
        continue;
      }
      const uint32_t line = line_;
      const std::string name = key();
      if (walk_.trouble) return;
      skip();
      if (peek() != ':') {
        fail("a : expected after the key");
        return;
      }
      ++at_;
      found_key(name, line);
      path_.push_back(name);
      value(depth);
      path_.pop_back();
    }
  }

  // A key of the object at path_: ftn_bso in scannerTossers, or a key of its nodes.
  void found_key(const std::string& name, uint32_t line) {
    if (path_.size() == 1 && path_[0] == "scannerTossers" && name == "ftn_bso") {
      walk_.ftn_bso = true;
    }
    if (path_.size() == 3 && path_[0] == "scannerTossers" && path_[1] == "ftn_bso" &&
        path_[2] == "nodes") {
      walk_.nodes.push_back({{}, name, {file_, line}});
    }
  }

  void elements(size_t depth) {
    if (depth > HJSON_DEPTH_MAX) {
      fail("arrays nested too deep");
      return;
    }
    const uint32_t open_line = line_;
    while (!walk_.trouble) {
      skip();
      if (at_ == text_.size()) {
        unclosed(open_line, "an array that no ] ends");
        return;
      }
      if (peek() == ']') {
        ++at_;
        return;
      }
      if (peek() == ',') {
        ++at_;
        continue;
      }
      path_.emplace_back(ELEMENT);
      value(depth);
      path_.pop_back();
    }
  }

  // A value; a string of the top-level includes array is kept.
  void value(size_t depth) {
    skip();
    const uint32_t line = line_;
    const char c = peek();
    std::optional<std::string> string;
    if (c == '{') {
      ++at_;
      members('}', depth + 1);
    } else if (c == '[') {
      ++at_;
      elements(depth + 1);
    } else if (text_.substr(at_, 3) == "'''") {
      const size_t end = text_.find("'''", at_ + 3);
      if (end == std::string_view::npos) {
        fail("a ''' string that does not end");
        return;
      }
      string = std::string(text_.substr(at_ + 3, end - at_ - 3));
      advance(end + 3 - at_);
    } else if (c == '"' || c == '\'') {
      string = quoted();
    } else if (c == '\0' || is_punctuator(c)) {
      fail("a value expected");
      return;
    } else {
      string = quoteless();
    }
    // An element of the top-level includes array.
    if (string && path_.size() == 2 && path_[0] == "includes" && path_[1] == ELEMENT) {
      walk_.includes.push_back({*string, {file_, line}});
    }
  }

  // A quoteless value: a number, true, false or null when only a separator or a comment
  // follows it on its line, else the text to the end of the line.
  std::string quoteless() {
    const size_t end_of_line = std::min(text_.find('\n', at_), text_.size());
    size_t token_end = at_;
    while (token_end < end_of_line && !is_space(text_[token_end]) && text_[token_end] != ',' &&
           text_[token_end] != ']' && text_[token_end] != '}' && text_[token_end] != '#' &&
           text_.substr(token_end, 2) != "//" && text_.substr(token_end, 2) != "/*") {
      ++token_end;
    }
    const std::string_view token = text_.substr(at_, token_end - at_);
    if (token == "true" || token == "false" || token == "null" || is_number(token)) {
      size_t after = token_end;
      while (after < end_of_line && (text_[after] == ' ' || text_[after] == '\t')) ++after;
      const char next = after < end_of_line ? text_[after] : '\n';
      if (next == '\n' || next == '\r' || next == ',' || next == ']' || next == '}' ||
          next == '#' || text_.substr(after, 2) == "//" || text_.substr(after, 2) == "/*") {
        at_ = token_end;
        return std::string(token);
      }
    }
    std::string_view s = text_.substr(at_, end_of_line - at_);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    if (!s.empty() && (s.back() == '}' || s.back() == ']')) bracket_taken_ = line_;
    at_ = end_of_line;
    return std::string(s);
  }

  std::string_view text_;
  const std::string& file_;
  TWalk& walk_;
  size_t at_ = 0;
  uint32_t line_ = 1;
  // The keys of the objects the walk is in, and ELEMENT for each array.
  std::vector<std::string> path_;
  uint32_t bracket_taken_ = 0;  // the last line whose quoteless value ends in } or ]
};

class TEnigmaReader {
 public:
  TEnigmaReader(TFileOpener& files, TEnigmaConfig& config)
      : files_(files), config_(config), chain_(files) {}

  // Reads a file and those it includes; whether any of them has scannerTossers.ftn_bso.
  bool read(const std::string& name, const TConfigPlace* from) {
    if (std::optional<std::string> trouble = chain_.enter(name, from)) {
      config_.trouble = std::move(trouble);
      return false;
    }
    std::string text;
    std::optional<std::string> trouble =
        read_config_lines(files_, name, from, [&](std::string_view line, uint32_t) {
          text += line;
          text += '\n';
          return true;
        });
    TWalk walk;
    if (!trouble) THjsonWalker(text, name, walk).walk();
    if (!trouble) trouble = std::move(walk.trouble);
    if (trouble) {
      config_.trouble = std::move(trouble);
      chain_.leave();
      return false;
    }
    bool ftn_bso = walk.ftn_bso;
    for (TEnigmaNode& node : walk.nodes) {
      const std::optional<TConfigPattern> p = parse_enigma_pattern(node.key);
      if (!p) {
        config_.notes.push_back({node.place, TConfigNoteKind::UNRESOLVED,
                                 "the nodes key " + node.key + ": not an address rou reads"});
        continue;
      }
      node.pattern = *p;
      config_.nodes.push_back(std::move(node));
    }
    for (const TIncludeName& include : walk.includes) {
      if (read(name_in_folder(folder_of(name), include.name), &include.place)) ftn_bso = true;
      if (config_.trouble) break;
    }
    chain_.leave();
    return ftn_bso;
  }

 private:
  TFileOpener& files_;
  TEnigmaConfig& config_;
  TIncludeChain chain_;
};

}  // namespace

std::optional<TConfigPattern> parse_enigma_pattern(std::string_view text) {
  text = text.substr(0, text.find('@'));
  TConfigPattern p;
  if (text == "*") return p;
  std::array<int32_t*, 4> parts = {&p.zone, &p.net, &p.node, &p.point};
  constexpr std::array<char, 3> SEPARATORS = {':', '/', '.'};
  for (size_t i = 0; i < 4; ++i) {
    const size_t end = i < 3 ? text.find(SEPARATORS[i]) : std::string_view::npos;
    const std::string_view part = text.substr(0, end);
    if (part != "*") {
      if (part.empty() || part.size() > 5 ||
          part.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
      }
      int32_t number = 0;
      for (char c : part) number = number * 10 + (c - '0');
      if (number > CONFIG_NUMBER_MAX) return std::nullopt;
      *parts[i] = number;
    }
    if (end == std::string_view::npos) {
      if (i == 0) return std::nullopt;  // a zone alone is no pattern
      return p;                         // the parts left out match any
    }
    text.remove_prefix(end + 1);
  }
  return p;
}

TEnigmaConfig read_enigma_config(TFileOpener& files, const std::string& name) {
  TEnigmaConfig config;
  const bool ftn_bso = TEnigmaReader(files, config).read(name, nullptr);
  if (!config.trouble && !ftn_bso) {
    config.trouble =
        "rou: " + name + ": no scannerTossers.ftn_bso: not an ENiGMA configuration of FTN mail";
  }
  return config;
}
