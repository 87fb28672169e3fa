// SPDX-License-Identifier: MIT
// The tossers' matching rules over exported statements (see tosser_model.h).
#include "tosser_model.h"

#include <cstdlib>

namespace {

// The words are views into line, so they live no longer than the text behind it. Runs of blanks
// and tabs never yield an empty word; any other character, a carriage return included, stays in
// its word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Calls f for one line after another, without the line feed, until f returns true. A line feed at
// the very end starts no further line, but empty lines in between are handed over.
template <class F>
void for_each_line(std::string_view text, F f) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (f(line)) return;
    // Without a line feed, end is npos and end + 1 would wrap to 0: remove_prefix would drop
    // nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// "*" any run, "?" any one character.
bool glob(std::string_view mask, std::string_view text) {
  if (mask.empty()) return text.empty();
  if (mask[0] == '*') {
    // The run may be empty or take the whole text, hence <=: for "2:*" the rest of the mask is
    // empty and matches only at i == text.size().
    for (size_t i = 0; i <= text.size(); ++i) {
      if (glob(mask.substr(1), text.substr(i))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (mask[0] != '?' && mask[0] != text[0]) return false;
  return glob(mask.substr(1), text.substr(1));
}

bool read_long(std::string_view text, long& n) {
  if (text.empty()) return false;
  // strtol needs a terminated string, which a view does not promise. The whole text must be used
  // up: "12" passes, "12a" and "*" do not.
  std::string s(text);
  char* end = nullptr;
  n = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() + s.size();
}

// A crashmail pattern or destination split into its four parts.
bool split_parts(std::string_view text, std::string_view parts[4]) {
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  size_t dot = text.find('.');
  if (colon == std::string_view::npos || slash == std::string_view::npos ||
      dot == std::string_view::npos || !(colon < slash && slash < dot)) {
    return false;
  }
  parts[0] = text.substr(0, colon);
  parts[1] = text.substr(colon + 1, slash - colon - 1);
  parts[2] = text.substr(slash + 1, dot - slash - 1);
  parts[3] = text.substr(dot + 1);
  return true;
}

std::string_view unquote(std::string_view w) {
  if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
  return w;
}

}  // namespace

std::optional<TModelAddress> parse_model_address(std::string_view text) {
  TModelAddress a;
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  size_t dot = text.find('.', slash);
  if (!read_long(text.substr(0, colon), a.zone) ||
      !read_long(text.substr(colon + 1, slash - colon - 1), a.net)) {
    return std::nullopt;
  }
  if (dot == std::string_view::npos) {
    if (!read_long(text.substr(slash + 1), a.node)) return std::nullopt;
  } else if (!read_long(text.substr(slash + 1, dot - slash - 1), a.node) ||
             !read_long(text.substr(dot + 1), a.point)) {
    return std::nullopt;
  }
  return a;
}

std::string model_address_text(const TModelAddress& a) {
  std::string s =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

std::optional<TModelAddress> hpt_next_hop(std::string_view exported, const TModelAddress& a) {
  const std::string text = model_address_text(a);
  std::optional<TModelAddress> hop;
  bool decided = false;
  for_each_line(exported, [&](std::string_view line) {
    std::vector<std::string_view> w = words(line);
    if (w.size() < 4 || w[0] != "route") return false;
    for (size_t i = 3; i < w.size(); ++i) {
      if (!glob(w[i], text)) continue;
      decided = true;
      if (w[2] == "noroute") {
        hop = a;
      } else if (w[2] == "boss") {
        hop = a;
        hop->point = 0;
      } else {
        // A target that does not parse leaves hop empty, yet the search still ends here: the
        // statement has matched, so later ones are not asked.
        hop = parse_model_address(w[2]);
      }
      return true;
    }
    return false;
  });
  if (!decided) return std::nullopt;
  return hop;
}

std::optional<TModelAddress> crashmail_next_hop(std::string_view exported, const TModelAddress& a) {
  const long own[4] = {a.zone, a.net, a.node, a.point};
  std::optional<TModelAddress> hop;
  for_each_line(exported, [&](std::string_view line) {
    std::vector<std::string_view> w = words(line);
    if (w.size() != 4 || w[0] != "ROUTE") return false;
    std::string_view pattern[4], destination[4];
    if (!split_parts(unquote(w[1]), pattern) || !split_parts(unquote(w[2]), destination)) {
      return false;
    }
    // Numbers are compared by value, so "05" matches 5. The point takes part too: an address
    // without one has point 0, matched by "0" or "*".
    for (int i = 0; i < 4; ++i) {
      long n;
      if (pattern[i] == "*") continue;
      if (!read_long(pattern[i], n) || n != own[i]) return false;
    }
    long parts[4];
    for (int i = 0; i < 4; ++i) {
      if (destination[i] == "*") {
        parts[i] = own[i];
      } else if (!read_long(destination[i], parts[i])) {
        return false;
      }
    }
    hop = TModelAddress{parts[0], parts[1], parts[2], parts[3]};
    return true;
  });
  return hop;
}

std::vector<std::optional<TModelAddress>> explain_next_hops(std::string_view explained) {
  std::vector<std::optional<TModelAddress>> hops;
  for_each_line(explained, [&](std::string_view line) {
    // An empty line adds nothing and each other line adds exactly one element, so positions in
    // hops keep step with the explained addresses.
    if (line.empty()) return false;
    size_t arrow = line.find(" -> ");
    if (arrow == std::string_view::npos) {
      hops.emplace_back(std::nullopt);
      return false;
    }
    std::string_view rest = line.substr(arrow + 4);
    if (rest.starts_with("not routed")) {
      hops.emplace_back(std::nullopt);
      return false;
    }
    hops.push_back(parse_model_address(rest.substr(0, rest.find(' '))));
    return false;
  });
  return hops;
}
