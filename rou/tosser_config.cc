// SPDX-License-Identifier: MIT
// The addresses of the tossers' configurations and the reading of one configuration file.
#include "tosser_config.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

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
