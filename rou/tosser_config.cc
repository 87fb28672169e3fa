// SPDX-License-Identifier: MIT
// The addresses of the tossers' configurations and the reading of one configuration file.
#include "tosser_config.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "address.h"
#include "text_file.h"

namespace {

// Cuts a decimal number of at most CONFIG_NUMBER_MAX off the front of text.
bool take_number(std::string_view& text, int32_t& number) {
  size_t i = 0;
  int32_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > CONFIG_NUMBER_MAX) return false;
    ++i;
  }
  if (i == 0) return false;
  number = value;
  text.remove_prefix(i);
  return true;
}

// Cuts the separator off the front of text.
bool take(std::string_view& text, char separator) {
  if (text.empty() || text.front() != separator) return false;
  text.remove_prefix(1);
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The separators of a file name's parts, the system's own first.
#ifdef _WIN32
constexpr std::string_view SEPARATORS = "\\/";
#else
constexpr std::string_view SEPARATORS = "/";
#endif

bool domain_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Counts the line feeds of the bytes it passes on, to tell the line of a 0x1A byte, which
// ends the text for the line reader.
class TMarkLineSource : public TByteSource {
 public:
  explicit TMarkLineSource(TByteSource& source) : source_(source) {}
  size_t read(char* buffer, size_t size) override {
    const size_t got = source_.read(buffer, size);
    for (size_t i = 0; i < got && mark_line_ == 0; ++i) {
      if (buffer[i] == '\n') ++feeds_;
      if (buffer[i] == 0x1A) mark_line_ = feeds_ + 1;
    }
    return got;
  }
  bool failed() const override { return source_.failed(); }
  uint32_t mark_line() const { return mark_line_; }

 private:
  TByteSource& source_;
  uint32_t feeds_ = 0;
  uint32_t mark_line_ = 0;  // 0 until a 0x1A is seen
};

std::string not_text(const std::string& name, uint32_t line, unsigned char byte) {
  static const char HEX[] = "0123456789ABCDEF";
  const char byte_text[] = {'0', 'x', HEX[byte >> 4], HEX[byte & 15], '\0'};
  return "rou: " + name + ":" + std::to_string(line) + ": the byte " + byte_text +
         ": not a text configuration";
}

}  // namespace

std::optional<TConfigAddress> parse_config_address(std::string_view text) {
  TConfigAddress a;
  if (!take_number(text, a.zone) || !take(text, ':') || !take_number(text, a.net) ||
      !take(text, '/') || !take_number(text, a.node)) {
    return std::nullopt;
  }
  if (take(text, '.') && !take_number(text, a.point)) return std::nullopt;
  if (take(text, '@')) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
      if (!domain_character(c)) return std::nullopt;
    }
    a.domain = std::string(text);
    text = {};
  }
  if (!text.empty()) return std::nullopt;
  return a;
}

bool TConfigPattern::covers(const TConfigAddress& a) const {
  auto part = [](int32_t want, int32_t have) { return want == CONFIG_ANY || want == have; };
  return part(zone, a.zone) && part(net, a.net) && part(node, a.node) && part(point, a.point);
}

bool TConfigPattern::exact() const {
  return zone != CONFIG_ANY && net != CONFIG_ANY && node != CONFIG_ANY && point != CONFIG_ANY;
}

std::optional<TConfigPattern> parse_config_pattern(std::string_view text, std::string_view wildcard,
                                                   std::string_view other_wildcard,
                                                   const TConfigPattern* context) {
  auto is_wild = [&](std::string_view w) {
    return equal_ignoring_case(w, wildcard) ||
           (!other_wildcard.empty() && equal_ignoring_case(w, other_wildcard));
  };
  TConfigPattern p;
  if (is_wild(text)) return p;
  // The parts written: zone "Z:", net "N/", node, point ".P", each from where it starts.
  std::array<std::string_view, 4> written{};
  std::array<bool, 4> present{};
  std::string_view rest = text;
  const size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    written[0] = rest.substr(0, colon);
    present[0] = true;
    rest.remove_prefix(colon + 1);
  }
  const size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    written[1] = rest.substr(0, slash);
    present[1] = true;
    rest.remove_prefix(slash + 1);
  }
  const size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    written[3] = rest.substr(dot + 1);
    present[3] = true;
    rest = rest.substr(0, dot);
  }
  if (!rest.empty()) {
    // After "zone:" alone the text is the net: "2:ALL" is zone 2, every net.
    const size_t at = present[0] && !present[1] && !present[3] ? 1 : 2;
    written[at] = rest;
    present[at] = true;
  }
  size_t first = 0;
  while (first < 4 && !present[first]) ++first;
  if (first == 4) return std::nullopt;
  std::array<int32_t, 4> parts = {CONFIG_ANY, CONFIG_ANY, CONFIG_ANY, 0};
  if (first > 0) {
    if (!context) return std::nullopt;
    const std::array<int32_t, 4> from = {context->zone, context->net, context->node,
                                         context->point};
    for (size_t i = 0; i < first; ++i) {
      if (from[i] == CONFIG_ANY) return std::nullopt;
      parts[i] = from[i];
    }
  }
  for (size_t i = first; i < 4; ++i) {
    if (!present[i]) {
      // A part left out inside the text ("2:.3"), or a node left out at the end.
      if (i < 3) return std::nullopt;
      break;
    }
    if (is_wild(written[i])) {
      // The parts written after a wildcard can only be wildcards too ("2:5020/*.*").
      for (size_t j = i; j < 4; ++j) {
        if (present[j] && !is_wild(written[j])) return std::nullopt;
        parts[j] = CONFIG_ANY;
      }
      break;
    }
    std::string_view number = written[i];
    if (!take_number(number, parts[i]) || !number.empty()) return std::nullopt;
  }
  p.zone = parts[0];
  p.net = parts[1];
  p.node = parts[2];
  p.point = parts[3];
  return p;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_blanks(std::string_view text) {
  text = skip_blanks(text);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool next_config_word(std::string_view& text, std::string_view& word) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  if (text.empty()) return false;
  if (text.front() == '"') {
    const size_t close = text.find('"', 1);
    word = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
    return true;
  }
  size_t end = 0;
  while (end < text.size() && !blank(text[end])) ++end;
  word = text.substr(0, end);
  text.remove_prefix(end);
  return true;
}

std::string name_in_folder(const std::string& folder, const std::string& name) {
  const bool rooted = !name.empty() && SEPARATORS.find(name.front()) != std::string_view::npos;
#ifdef _WIN32
  const bool on_drive = name.size() >= 2 && name[1] == ':';
#else
  const bool on_drive = false;
#endif
  if (rooted || on_drive || folder.empty()) return name;
  if (SEPARATORS.find(folder.back()) != std::string_view::npos) return folder + name;
  // The separator the folder's name is written with ("C:/fido" stays with '/'), else the
  // system's own.
  const size_t last = folder.find_last_of(SEPARATORS);
  return folder + (last == std::string::npos ? SEPARATORS.front() : folder[last]) + name;
}

std::string folder_of(const std::string& name) {
  const size_t cut = name.find_last_of(SEPARATORS);
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

std::optional<std::string> TIncludeChain::enter(const std::string& name, const TConfigPlace* from) {
  TOpen opened{name, files_.key_of(name)};
  for (const TOpen& open : open_) {
    const bool same = open.key && opened.key ? *open.key == *opened.key : open.name == name;
    if (same && from) {
      return "rou: " + from->file + ":" + std::to_string(from->line) + ": the include of " + name +
             " makes a loop";
    }
  }
  if (open_.size() > CONFIG_INCLUDE_DEPTH_MAX && from) {
    return "rou: " + from->file + ":" + std::to_string(from->line) +
           ": includes nested more than " + std::to_string(CONFIG_INCLUDE_DEPTH_MAX) + " deep";
  }
  open_.push_back(std::move(opened));
  return std::nullopt;
}

std::string config_address_text(const TConfigAddress& a) {
  char numbers[ADDRESS_NUMBERS_ROOM];
  std::string text(numbers, format_address_numbers(numbers, a.zone, a.net, a.node, a.point,
                                                   {"All", TPointText::UNLESS_ZERO}));
  if (!a.domain.empty()) text += "@" + a.domain;
  return text;
}

bool same_system(const TConfigAddress& a, const TConfigAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

std::optional<std::string> read_config_lines(
    TFileOpener& files, const std::string& name, const TConfigPlace* opened_from,
    const std::function<bool(std::string_view text, uint32_t number)>& line) {
  errno = 0;
  std::unique_ptr<TInputFile> file = files.open_input(name);
  if (!file) {
    // The opener refuses a folder after opening it: its errno says nothing then.
    std::error_code code;
    const int error =
        std::filesystem::is_directory(name, code) ? EISDIR : (errno != 0 ? errno : ENOENT);
    std::string message = "rou: ";
    if (opened_from) message += opened_from->file + ":" + std::to_string(opened_from->line) + ": ";
    return message + "cannot read " + name + ": " + std::strerror(error);
  }
  TMarkLineSource source(*file);
  TTextLineReader reader(source);
  std::string_view text;
  uint32_t number = 0;
  while (reader.next_line(text)) {
    ++number;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 && byte != '\t') return not_text(name, number, byte);
    }
    if (!line(text, number)) return std::nullopt;
  }
  if (source.failed()) return "rou: cannot read " + name + ": " + std::strerror(EIO);
  if (reader.ended_by_mark()) return not_text(name, source.mark_line(), 0x1A);
  return std::nullopt;
}
