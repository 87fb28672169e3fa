// SPDX-License-Identifier: MIT
// The tossers' matching rules over exported statements (see tosser_model.h).
#include "tosser_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <initializer_list>

namespace {

// The words of a line, between blanks (a CR at the end of a DOS line is one).
std::vector<std::string_view> words(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::vector<std::string_view> out;
  size_t i = 0;
  // Runs of blanks are passed over before a word starts, so no empty word gets into the list.
  // Callers that look at a word's first character rely on that. The words are views into the line
  // and live only as long as its text.
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Hands f one line at a time, without its newline but with a CR if there is one. f returns true to
// stop the reading, which is how a caller lets the first matching statement win, and false to go
// on. A newline at the very end of the text gives no extra empty line, while an empty line in the
// middle is handed over.
template <class F>
void for_each_line(std::string_view text, F f) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (f(line)) return;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// "*" any run, "?" any one character.
bool glob(std::string_view mask, std::string_view text) {
  if (mask.empty()) return text.empty();
  if (mask[0] == '*') {
    for (size_t i = 0; i <= text.size(); ++i) {
      if (glob(mask.substr(1), text.substr(i))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (mask[0] != '?' && mask[0] != text[0]) return false;
  return glob(mask.substr(1), text.substr(1));
}

// True only when the whole text is one decimal number: "12a" fails, though n then holds 12
// already, so n counts only after true. A sign is accepted, so callers that want no negative part
// test for it themselves.
bool read_long(std::string_view text, long& n) {
  if (text.empty()) return false;
  // strtol needs a terminating zero, which a view does not promise, hence the copy.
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
  // All three separators have to be there, in the order colon, slash, dot. "2:5020/50.0" splits
  // into 2, 5020, 50 and 0, while "2:5020/50" is refused for want of a point. The parts themselves
  // may be empty; the callers find that out when they read the numbers.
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

// Takes off one pair of double quotes. The size test keeps a lone quote, which is both first and
// last character, from being cut twice.
std::string_view unquote(std::string_view w) {
  if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
  return w;
}

// Equality without regard to case. The cast matters because tolower is undefined for a negative
// char other than EOF.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The line up to a comment that starts with one of the given characters.
std::string_view before_comment(std::string_view line, std::string_view marks) {
  return line.substr(0, line.find_first_of(marks));
}

// An address whose parts may each match any number: zone, net, node, point.
struct TModelMask {
  // A part's number means something only while the same place in any is false.
  std::array<long, 4> part{};
  std::array<bool, 4> any{};

  bool matches(const TModelAddress& a) const {
    const std::array<long, 4> own = {a.zone, a.net, a.node, a.point};
    for (size_t i = 0; i < 4; ++i) {
      if (!any[i] && part[i] != own[i]) return false;
    }
    return true;
  }
  // Every part from i on matches any number.
  void any_from(size_t i) {
    // With i at 4 this changes nothing, which the ENiGMA reader uses after a pattern that has all
    // four parts.
    for (; i < 4; ++i) any[i] = true;
  }
  bool has_wildcard() const { return any[0] || any[1] || any[2] || any[3]; }
  // Makes sense only for a mask without wildcards, as a wildcard part has no number to give;
  // callers ask has_wildcard() first.
  TModelAddress address() const { return {part[0], part[1], part[2], part[3]}; }
};

TModelAddress boss_of(TModelAddress a) {
  a.point = 0;
  return a;
}

// A mask written with a wildcard word (ALL, All, *) for a part and the parts after it,
// and the parts left out at the front taken from context (the address before it in the
// same statement): [[zone:]net/]node[.point], or .point alone. A part left out at the
// end is a wildcard after a wildcard part, else 0 (the point). The whole text being a
// wildcard word matches every address.
std::optional<TModelMask> parse_relative_mask(std::string_view text, const TModelMask* context,
                                              std::string_view wildcard,
                                              std::string_view other_wildcard = "") {
  auto is_wild = [&](std::string_view w) {
    // The second word takes part only when it is not empty. Otherwise a part with nothing written
    // in it would equal it and pass for a wildcard.
    return same_word(w, wildcard) || (!other_wildcard.empty() && same_word(w, other_wildcard));
  };
  TModelMask m;
  if (is_wild(text)) {
    m.any_from(0);
    return m;
  }
  // The parts written, from the first one present.
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  size_t dot = text.find('.');
  // Separators out of order are refused here, because the cutting below looks for them one after
  // the other and would put the pieces in the wrong places.
  if (colon != std::string_view::npos && slash != std::string_view::npos && slash < colon) {
    return std::nullopt;
  }
  if (dot != std::string_view::npos && ((slash != std::string_view::npos && dot < slash) ||
                                        (colon != std::string_view::npos && dot < colon))) {
    return std::nullopt;
  }
  std::array<std::string_view, 4> written{};
  std::array<bool, 4> present{};
  std::string_view rest = text;
  if (colon != std::string_view::npos) {
    written[0] = rest.substr(0, colon);
    present[0] = true;
    rest.remove_prefix(colon + 1);
  }
  // Looked for again in what is left, since the positions found above counted from the start of
  // the whole text.
  slash = rest.find('/');
  if (slash != std::string_view::npos) {
    written[1] = rest.substr(0, slash);
    present[1] = true;
    rest.remove_prefix(slash + 1);
  }
  dot = rest.find('.');
  if (dot != std::string_view::npos) {
    written[3] = rest.substr(dot + 1);
    present[3] = true;
    rest = rest.substr(0, dot);
  }
  if (!rest.empty()) {
    // After "zone:" with no "/", the text is the net: "1:*" is zone 1, every net.
    const size_t at = present[0] && !present[1] && !present[3] ? 1 : 2;
    written[at] = rest;
    present[at] = true;
  }
  // From here on, first and last are the outermost parts written. Those before first come from the
  // context, those between must all be there, and those after last keep the 0 they start with.
  size_t first = 0;
  while (first < 4 && !present[first]) ++first;
  if (first == 4) return std::nullopt;
  size_t last = first;
  for (size_t i = first; i < 4; ++i) {
    if (present[i]) last = i;
  }
  for (size_t i = 0; i < first; ++i) {
    // A part can't be taken from a wildcard. After 2:5020/50 the text ".3" reads as 2:5020/50.3
    // and "51" as 2:5020/51. After 2:5020/All, "51" still works, since zone and net are numbers,
    // but ".3" has no node to belong to and is refused.
    if (context == nullptr || context->any[i]) return std::nullopt;
    m.part[i] = context->part[i];
  }
  for (size_t i = first; i <= last; ++i) {
    if (!present[i]) return std::nullopt;
    if (is_wild(written[i])) {
      // The first wildcard ends the reading: "2:5020/All.3" covers every point of every node, and
      // the 3 is not looked at.
      m.any_from(i);
      return m;
    }
    if (!read_long(written[i], m.part[i]) || m.part[i] < 0) return std::nullopt;
  }
  // Parts left out at the end: the node of "zone:net" is none, the point is 0.
  if (last < 2) return std::nullopt;
  return m;
}

// As parse_model_address, with a domain after "@" cut off first; without an "@" the whole text is
// read.
std::optional<TModelAddress> parse_plain_address(std::string_view text) {
  const size_t at = text.find('@');
  return parse_model_address(text.substr(0, at));
}

}  // namespace

std::optional<TModelAddress> parse_model_address(std::string_view text) {
  TModelAddress a;
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  // Looked for only after the slash, so a dot in the zone or the net stays in that part and makes
  // its number unreadable.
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

// A point of 0 is left out, and the hpt and Mystic masks are matched against this very text. So
// "2:5020/50.*" matches 2:5020/50.1 but not 2:5020/50, which has no dot in its text.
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
      // Set before the hop is read, so a matching line whose hop is not an address still ends the
      // search, with no hop as the answer.
      decided = true;
      if (w[2] == "noroute") {
        hop = a;
      } else if (w[2] == "boss") {
        hop = a;
        hop->point = 0;
      } else {
        hop = parse_model_address(w[2]);
      }
      return true;
    }
    return false;
  });
  if (!decided) return std::nullopt;
  return hop;
}

// The first ROUTE line whose pattern fits decides. Pattern and destination are compared part by
// part as numbers, not as text, so a point of 0 has to be matched too, by "0" or "*".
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
    for (int i = 0; i < 4; ++i) {
      long n;
      if (pattern[i] == "*") continue;
      // A part that is not a number counts as no match, and the search goes on with the next line.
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

namespace {

// The level of a section's address: 4 for an exact address, else the first part that is
// ALL (3 for z:n/f.ALL, 0 for ALL).
size_t sbbsecho_level(const TModelMask& m) {
  for (size_t i = 0; i < 4; ++i) {
    // The first wildcard tells the whole level, because parse_relative_mask makes every part after
    // a wildcard one too.
    if (m.any[i]) return i;
  }
  return 4;
}

// Tells three cases apart: no Route key (has_route false), a Route with an address (route set),
// and a Route with an empty or unreadable value (has_route true, route empty). sbbsecho_next_hop
// answers each differently.
struct TSbbsechoSection {
  TModelMask address;
  std::optional<TModelAddress> route;
  bool has_route = false;
};

std::vector<TSbbsechoSection> sbbsecho_sections(std::string_view exported) {
  std::vector<TSbbsechoSection> sections;
  bool in_node = false;
  for_each_line(exported, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';') return false;
    if (line.front() == '[') {
      // Cleared at every header before it is examined, so the keys of another kind of section, or
      // of a header that can't be read, are not put down to the node before it.
      in_node = false;
      if (line.back() != ']') return false;
      // The line starts with "[" and ends with "]", so it has at least two characters and the
      // length can't go below zero.
      std::string_view name = trim(line.substr(1, line.size() - 2));
      if (name.size() < 5 || !same_word(name.substr(0, 5), "node:")) return false;
      name = trim(name.substr(5));
      name = name.substr(0, name.find('@'));
      // There is no address before it to lean on, so a section has to name its zone or be ALL as a
      // whole.
      const auto address = parse_relative_mask(name, nullptr, "ALL");
      if (!address) return false;
      sections.push_back({*address, std::nullopt, false});
      in_node = true;
      return false;
    }
    const size_t equals = line.find('=');
    if (!in_node || equals == std::string_view::npos) return false;
    // The list is not empty here: in_node becomes true only just after a section has been added.
    TSbbsechoSection& section = sections.back();
    if (section.has_route || !same_word(trim(line.substr(0, equals)), "Route")) return false;
    section.has_route = true;  // the first Route key of a section counts
    const std::string_view value = trim(line.substr(equals + 1));
    if (!value.empty()) section.route = parse_plain_address(value);
    return false;
  });
  return sections;
}

// One command of fidogate's routing file or Squish's route.cfg: the addresses it covers,
// those it leaves out, and how it picks the next hop.
enum class THopKind { TARGET, ITSELF, BOSS, HOST };

// The fidogate and Squish models both turn their statements into these and then ask them in file
// order through first_command_hop. They differ only in how they fill them in.
struct TCommand {
  THopKind kind = THopKind::TARGET;
  TModelAddress target;
  std::vector<TModelMask> covered;
  std::vector<TModelMask> left_out;
  // fidogate's send: a node's own address (point 0) covers its points too, which go to it.
  bool send_covers_points = false;

  // Through the node's own address, for a point of it.
  bool through_node(const TModelMask& m, const TModelAddress& a) const {
    // Holds for a mask with a plain point of 0. "send normal 2:5020/50" covers 2:5020/50.3 this
    // way, and hop() then answers 2:5020/50; a mask that names the point, or has All for it,
    // matches the address directly instead.
    return send_covers_points && a.point != 0 && !m.any[3] && m.part[3] == 0 &&
           m.matches(boss_of(a));
  }
  // The first covering mask that matches, none when a is left out or not covered.
  const TModelMask* matching(const TModelAddress& a) const {
    auto matches = [&a, this](const TModelMask& m) { return m.matches(a) || through_node(m, a); };
    // Exclusions are asked first, so they win wherever they stood in the statement. The pointer
    // returned leads into covered and holds only while that list is unchanged.
    if (std::ranges::any_of(left_out, matches)) return nullptr;
    const auto it = std::ranges::find_if(covered, matches);
    return it == covered.end() ? nullptr : &*it;
  }
  // Expects the mask that matching() gave for the same address, since for ITSELF the answer
  // depends on how that mask matched.
  TModelAddress hop(const TModelMask& m, const TModelAddress& a) const {
    switch (kind) {
      case THopKind::ITSELF:
        return through_node(m, a) ? boss_of(a) : a;
      case THopKind::BOSS:
        return boss_of(a);
      case THopKind::HOST:
        // The host of a net is its node 0: 2:5030/7.1 goes to 2:5030/0.
        return {a.zone, a.net, 0, 0};
      case THopKind::TARGET:
        break;
    }
    return target;
  }
};

// The first command that covers the address gives the hop. One that leaves it out is passed over,
// and a later command may still take it.
std::optional<TModelAddress> first_command_hop(const std::vector<TCommand>& commands,
                                               const TModelAddress& a) {
  for (const TCommand& c : commands) {
    if (const TModelMask* m = c.matching(a)) return c.hop(*m, a);
  }
  return std::nullopt;
}

bool is_one_of(std::string_view w, std::initializer_list<std::string_view> names) {
  return std::ranges::any_of(names, [w](std::string_view name) { return same_word(w, name); });
}

// The flavour has to be the second word of a statement. It has no part in choosing the hop, but a
// line without a known one is skipped.
bool is_fidogate_flavour(std::string_view w) {
  return is_one_of(w, {"normal", "hold", "crash", "direct", "out", "hut", "cut", "dut"});
}

bool is_squish_flavour(std::string_view w) {
  return is_one_of(w, {"normal", "crash", "hold", "direct"});
}

// The masks of words[from...], each read against the address before it (at first the
// context, when there is one); "Except" (where allowed) starts the addresses left out.
// False on a word that is no address.
bool read_masks(const std::vector<std::string_view>& words, size_t from,
                std::optional<TModelMask> context, std::string_view wildcard,
                std::string_view other_wildcard, bool except, TCommand& command) {
  bool leaving_out = false;
  for (size_t i = from; i < words.size(); ++i) {
    if (except && same_word(words[i], "Except")) {
      leaving_out = true;
      continue;
    }
    const auto m =
        parse_relative_mask(words[i], context ? &*context : nullptr, wildcard, other_wildcard);
    // One unreadable word spoils the whole statement: the callers drop a command on false, even
    // when masks before that word were already stored.
    if (!m) return false;
    (leaving_out ? command.left_out : command.covered).push_back(*m);
    // Each address becomes the context of the next, across "Except" as well: "2:5020/1 2 .3" reads
    // as 2:5020/1, 2:5020/2 and 2:5020/2.3.
    context = *m;
  }
  // A statement with exclusions alone covers nothing and is refused.
  return !command.covered.empty();
}

// The hjson subset of ENiGMA's configuration: objects (the outer braces may be left
// out), arrays, quoted and quoteless strings, comments (#, //, /* */), commas optional.
class THjsonReader {
 public:
  using TMembers = std::vector<std::pair<std::string, std::string>>;

  // The text is not copied, so it has to outlive the reader.
  explicit THjsonReader(std::string_view text) : text_(text) {}

  // The members of the first object that is the value of a key named key, in order, each
  // with the text of its "address" member (empty when it has none). A key written twice
  // keeps its first place and takes its last value.
  TMembers routes(std::string_view key) {
    // The position and the members found are not reset here, so a reader serves one call.
    key_ = key;
    skip_space();
    if (at_ < text_.size() && text_[at_] == '{') {
      ++at_;
      members('}');
    } else if (at_ < text_.size() && text_[at_] == '[') {
      value();
    } else {
      // Without outer braces the members run to the end of the text, where members() stops by
      // itself.
      members('\0');
    }
    return found_;
  }

 private:
  // The members of an object up to its closing character (none at the end of the text);
  // true once the object looked for has been read.
  bool members(char close) {
    while (true) {
      skip_space_and_commas();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == close) {
        ++at_;
        return false;
      }
      const std::string name = read_key();
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      skip_inline_space();
      // A member of the right name whose value is no object is not the one looked for; it goes
      // through value() like any other, and the search continues.
      if (!key_.empty() && name == key_ && at_ < text_.size() && text_[at_] == '{') {
        ++at_;
        read_routes();
        return true;
      }
      // True is handed up through every level of objects and arrays, so that nothing after the
      // object found is read.
      if (value()) return true;
    }
  }

  bool value() {
    skip_space();
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '{') {
      ++at_;
      return members('}');
    }
    if (text_[at_] == '[') {
      ++at_;
      while (true) {
        skip_space_and_commas();
        if (at_ >= text_.size()) return false;
        if (text_[at_] == ']') {
          ++at_;
          return false;
        }
        if (value()) return true;
      }
    }
    read_scalar();
    return false;
  }

  void read_routes() {
    while (true) {
      skip_space_and_commas();
      if (at_ >= text_.size()) return;
      if (text_[at_] == '}') {
        ++at_;
        return;
      }
      // Each turn reads one pattern and its value. Reading stops at the closing brace, at the end
      // of the text or where a colon is absent; what was found until then is kept.
      std::string pattern = read_key();
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return;
      ++at_;
      skip_inline_space();
      std::string address;
      if (at_ < text_.size() && text_[at_] == '{') {
        ++at_;
        while (true) {
          skip_space_and_commas();
          if (at_ >= text_.size()) return;
          if (text_[at_] == '}') {
            ++at_;
            break;
          }
          const std::string member = read_key();
          skip_space();
          if (at_ >= text_.size() || text_[at_] != ':') return;
          ++at_;
          skip_inline_space();
          if (at_ < text_.size() && (text_[at_] == '{' || text_[at_] == '[')) {
            // A nested value has to be read to find its end, but its contents don't count: an
            // "address" inside it is not the address of this pattern.
            const std::string_view saved = key_;
            key_ = std::string_view();  // nothing inside is looked for
            value();
            key_ = saved;
            continue;
          }
          std::string text = read_scalar();
          if (member == "address") address = std::move(text);
        }
      } else {
        read_scalar();
      }
      bool seen = false;
      // A plain list searched from the start, not a map, because the order of the patterns
      // matters: enigma_next_hop takes the first that matches.
      for (auto& [k, v] : found_) {
        if (k == pattern) {
          v = address;
          seen = true;
        }
      }
      if (!seen) found_.emplace_back(std::move(pattern), std::move(address));
    }
  }

  void skip_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++at_;
      } else if (c == '#' || (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/')) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        const size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }
  void skip_space_and_commas() {
    skip_space();
    while (at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      skip_space();
    }
  }
  // Stops at the end of the line. In read_routes a member with nothing after its colon thus has an
  // empty value, instead of taking the next line for it.
  void skip_inline_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  std::string read_quoted() {
    const char quote = text_[at_++];
    std::string s;
    while (at_ < text_.size() && text_[at_] != quote) {
      // A backslash is dropped and the character after it kept as it stands, so an escaped quote
      // doesn't end the string.
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      s += text_[at_++];
    }
    if (at_ < text_.size()) ++at_;
    return s;
  }
  std::string read_key() {
    if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) return read_quoted();
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view(": \t\r\n{}[],").find(text_[at_]) == std::string_view::npos) {
      ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }
  // A quoted string, or a quoteless one up to the end of the line. A quoteless value
  // that is a JSON literal (a number, true, false, null) ends at a comma or brace.
  std::string read_scalar() {
    if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) return read_quoted();
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    const std::string_view value = trim(text_.substr(start, at_ - start));
    const size_t end = value.find_first_of(",}]");
    if (end != std::string_view::npos) {
      const std::string_view literal = trim(value.substr(0, end));
      long n = 0;
      // Only a literal may end before the line does. "24554, x: 1" gives 24554 and goes on at the
      // comma, while "2:5020/1, x" is no literal and stays one string up to the end of the line.
      if (literal == "true" || literal == "false" || literal == "null" || read_long(literal, n)) {
        // The line was read to its end already, so the position goes back to just behind the
        // literal. It can be worked out from the pointers because literal is a view into text_.
        at_ = static_cast<size_t>(literal.data() - text_.data()) + literal.size();
        return std::string(literal);
      }
    }
    return std::string(value);
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string_view key_;
  TMembers found_;
};

// An ENiGMA key: "*" alone, or zone:net/node.point with "*" for any part; the parts left
// out at the end match any; a domain after "@" is left aside.
std::optional<TModelMask> parse_enigma_pattern(std::string_view text) {
  text = text.substr(0, text.find('@'));
  TModelMask m;
  if (text == "*") {
    m.any_from(0);
    return m;
  }
  const std::array<char, 3> seps = {':', '/', '.'};
  for (size_t i = 0; i < 4; ++i) {
    size_t end = i < 3 ? text.find(seps[i]) : std::string_view::npos;
    std::string_view part = text.substr(0, end);
    if (part == "*") {
      m.any[i] = true;
    } else if (!read_long(part, m.part[i]) || m.part[i] < 0) {
      return std::nullopt;
    }
    if (end == std::string_view::npos) {
      if (i == 0) return std::nullopt;  // a zone alone is no pattern
      // "2:5020" therefore matches every node and point of that net.
      m.any_from(i + 1);
      return m;
    }
    text.remove_prefix(end + 1);
  }
  return m;
}

bool mystic_mask_matches(std::string_view mask, const TModelAddress& a) {
  // A mask without a colon is not compared with the address at all and matches every one.
  if (mask.find(':') == std::string_view::npos) return true;
  return glob(mask, model_address_text(a));
}

}  // namespace

std::optional<TModelAddress> sbbsecho_next_hop(std::string_view exported, const TModelAddress& a) {
  const std::vector<TSbbsechoSection> sections = sbbsecho_sections(exported);
  // Goes from the exact sections (4) down to ALL (0); testing before the decrement keeps the
  // unsigned counter from wrapping. Among sections of one level the first in the file wins.
  for (size_t level = 5; level-- > 0;) {
    for (const TSbbsechoSection& s : sections) {
      if (sbbsecho_level(s.address) != level || !s.address.matches(a)) continue;
      if (s.route) return s.route;
      if (s.has_route) return std::nullopt;  // a Route that is no address names no hop
      // A section without a Route still decides, and no wider section is asked. For 2:5020/50.3, a
      // section for that exact address sends the mail to the point itself, while one for
      // 2:5020/ALL sends it to 2:5020/50.
      if (a.point != 0 && level != 4) return boss_of(a);
      return a;
    }
  }
  return std::nullopt;
}

std::optional<TModelAddress> fidogate_next_hop(std::string_view exported, const TModelAddress& a) {
  std::vector<TCommand> commands;
  bool netmail = true;  // commands before the first section are taken as NetMail's
  for_each_line(exported, [&](std::string_view raw) {
    const std::vector<std::string_view> w = words(before_comment(raw, "#"));
    if (w.empty()) return false;
    // A word alone on its line may open a section. Words other than these four leave the current
    // section as it is.
    if (w.size() == 1) {
      if (same_word(w[0], "netmail")) netmail = true;
      if (same_word(w[0], "echomail") || same_word(w[0], "tick") || same_word(w[0], "allmail")) {
        netmail = false;
      }
      return false;
    }
    if (!netmail || w.size() < 3 || !is_fidogate_flavour(w[1])) return false;
    TCommand c;
    size_t nodes_from = 2;
    std::optional<TModelMask> context;
    if (same_word(w[0], "send") || same_word(w[0], "sendmove")) {
      c.kind = THopKind::ITSELF;
      c.send_covers_points = true;
    } else if (same_word(w[0], "route")) {
      // The target is read first and then serves as context for the nodes after it: "route normal
      // 2:5020/1 2" covers 2:5020/2. It has to be one full address, so a wildcard in it drops the
      // line.
      context = parse_relative_mask(w[2], nullptr, "*", "all");
      if (w.size() < 4 || !context || context->has_wildcard()) return false;
      c.target = context->address();
      nodes_from = 3;
    } else if (same_word(w[0], "hostroute")) {
      c.kind = THopKind::HOST;
    } else if (same_word(w[0], "bossroute")) {
      c.kind = THopKind::BOSS;
    } else {
      return false;  // remap, rewrite, change, and the commands not yet implemented
    }
    // For commands other than route the context is empty here, so their first node has to name its
    // zone or be a wildcard as a whole.
    if (read_masks(w, nodes_from, context, "*", "all", false, c)) commands.push_back(c);
    return false;
  });
  return first_command_hop(commands, a);
}

std::optional<TModelAddress> squish_next_hop(std::string_view exported, const TModelAddress& a) {
  std::vector<TCommand> commands;
  for_each_line(exported, [&](std::string_view raw) {
    const std::vector<std::string_view> w = words(before_comment(raw, ";"));
    if (w.empty()) return false;
    if (same_word(w[0], "Sched")) return true;  // the named schedules follow
    if (w.size() < 3 || !is_squish_flavour(w[1])) return false;
    TCommand c;
    size_t nodes_from = 2;
    std::optional<TModelMask> context;
    if (same_word(w[0], "Send")) {
      // send_covers_points stays false for Squish: "Send Normal 2:5020/50" doesn't cover
      // 2:5020/50.3, which is left to a later command.
      c.kind = THopKind::ITSELF;
    } else if (same_word(w[0], "Route") || same_word(w[0], "GateRoute")) {
      context = parse_relative_mask(w[2], nullptr, "All", "World");
      if (w.size() < 4 || !context || context->has_wildcard()) return false;
      c.target = context->address();
      nodes_from = 3;
    } else if (same_word(w[0], "HostRoute")) {
      c.kind = THopKind::HOST;
    } else {
      return false;  // Leave, Unleave, Change, Poll, Dos, Define route nothing
    }
    // "Except" is allowed here, unlike for fidogate. "Route Normal 2:5020/1 2:All Except
    // 2:5030/All" sends 2:5040/7 to 2:5020/1 and leaves 2:5030/7 to the commands after it.
    if (read_masks(w, nodes_from, context, "All", "World", true, c)) commands.push_back(c);
    return false;
  });
  return first_command_hop(commands, a);
}
std::optional<TModelAddress> enigma_next_hop(std::string_view exported, const TModelAddress& a) {
  // routes() returns its list by value, so the list lasts through the loop although the reader is
  // a temporary.
  for (const auto& [pattern, address] : THjsonReader(exported).routes("routes")) {
    const auto m = parse_enigma_pattern(pattern);
    if (!m || !m->matches(a)) continue;
    // The first pattern that matches ends the search, even when its address is empty or
    // unreadable: the answer is then no hop.
    return parse_plain_address(address);
  }
  return std::nullopt;
}

std::optional<TModelAddress> mystic_next_hop(std::string_view exported, const TModelAddress& a) {
  std::optional<TModelAddress> hop;
  for_each_line(exported, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return false;
    const auto node = parse_plain_address(line.substr(0, blank));
    if (!node) return false;
    std::string_view field = line.substr(blank);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
      field.remove_prefix(1);
    // Only this many characters, counted from the first mask, are looked at. Masks beyond them
    // have no effect, and one that crosses the limit is used as far as it reaches.
    field = field.substr(0, MYSTIC_ROUTE_INFO_SIZE);
    bool covered = false;
    bool left_out = false;
    // The whole field is read before deciding, so a "!" mask wins over the others wherever it
    // stands. A line with "!" masks alone covers nothing.
    for (std::string_view mask : words(field)) {
      if (mask.front() == '!') {
        left_out = left_out || mystic_mask_matches(mask.substr(1), a);
      } else {
        covered = covered || mystic_mask_matches(mask, a);
      }
    }
    if (!covered || left_out) return false;
    hop = node;
    return true;
  });
  return hop;
}

// Gives one element for each line that is not empty, a hop or none, so that places in the result
// follow the order of those lines.
std::vector<std::optional<TModelAddress>> explain_next_hops(std::string_view explained) {
  std::vector<std::optional<TModelAddress>> hops;
  for_each_line(explained, [&](std::string_view line) {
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
    // The hop is the text up to the next blank; when that is not an address, the element is empty
    // too.
    hops.push_back(parse_model_address(rest.substr(0, rest.find(' '))));
    return false;
  });
  return hops;
}

// Names are compared exactly, with regard to case. An unknown one gives a null pointer, which the
// caller has to test before calling through it.
TModelNextHop model_of_format(std::string_view format) {
  struct TNamedModel {
    std::string_view name;
    TModelNextHop next_hop;
  };
  constexpr TNamedModel MODELS[] = {
      {"hpt", hpt_next_hop},           {"crashmail", crashmail_next_hop},
      {"sbbsecho", sbbsecho_next_hop}, {"fidogate", fidogate_next_hop},
      {"squish", squish_next_hop},     {"enigma", enigma_next_hop},
      {"mystic", mystic_next_hop},
  };
  for (const TNamedModel& m : MODELS) {
    if (m.name == format) return m.next_hop;
  }
  return nullptr;
}

// Reads an address in which a part may be All, given back as -1. A written negative number is
// refused, so -1 can only mean All. "2:5020/All.3" gives 2, 5020, -1 and 3; without a dot the
// point is 0.
std::optional<TModelAddress> parse_model_entry(std::string_view text) {
  text = text.substr(0, text.find('@'));
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  const size_t dot = text.find('.', slash);
  const std::string_view parts[4] = {
      text.substr(0, colon), text.substr(colon + 1, slash - colon - 1),
      text.substr(slash + 1,
                  dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1),
      dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1)};
  long n[4];
  for (int i = 0; i < 4; ++i) {
    if (parts[i] == "All") {
      n[i] = -1;
    } else if (!read_long(parts[i], n[i]) || n[i] < 0) {
      return std::nullopt;
    }
  }
  return TModelAddress{n[0], n[1], n[2], n[3]};
}

bool model_covers(const TModelAddress& entry, const TModelAddress& a) {
  auto part = [](long e, long n) { return e == -1 || e == n; };
  return part(entry.zone, a.zone) && part(entry.net, a.net) && part(entry.node, a.node) &&
         (entry.point <= 0 || entry.point == a.point);
}

std::vector<TModelAddress> unsaid_entries(std::string_view err) {
  std::vector<TModelAddress> entries;
  for_each_line(err, [&entries](std::string_view line) {
    constexpr std::string_view MARK = " cannot say ";
    const size_t at = line.find(MARK);
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at + MARK.size());
    // The entry ends at a blank or a comma. A colon can't be among the end marks, as it also
    // stands between zone and net, so one left at the end is taken off separately.
    rest = rest.substr(0, rest.find_first_of(" ,"));
    if (rest.ends_with(':')) rest.remove_suffix(1);
    // A line that has the mark but no readable entry after it is passed over.
    if (const auto entry = parse_model_entry(rest)) {
      entries.push_back(*entry);
    }
    return false;
  });
  return entries;
}
