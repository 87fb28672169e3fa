// The routing map writer.
#include "map_writer.h"

#include <unistd.h>

#include <cerrno>

#include "fatal_error.h"

namespace {

// Room that one piece of a map line needs at most (a comment, a link field or an entry).
constexpr size_t MAX_PIECE = 256;

bool write_out(map_writer& w) {
  if (w.failed) return false;
  if (w.used == 0) return true;
  if (w.handle >= 0) {
    size_t done = 0;
    while (done < w.used) {
      ssize_t put = ::write(w.handle, w.buffer + done, w.used - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        w.failed = true;
        return false;
      }
      done += static_cast<size_t>(put);
    }
  } else if (w.stream != nullptr) {
    w.stream->write(w.buffer, static_cast<std::streamsize>(w.used));
    if (!*w.stream) {
      w.failed = true;
      return false;
    }
  }
  w.used = 0;
  return true;
}

[[noreturn]] void write_failed(map_writer& w) {
  fatal_error(*w.err, format_text("Can't write %s", w.name.c_str()));
}

void make_room(map_writer& w) {
  if (MAP_BUFFER_SIZE - w.used < MAX_PIECE && !write_out(w)) write_failed(w);
}

// Pieces are a few characters long: a plain loop beats a call to memcpy.
void put(map_writer& w, std::string_view text) {
  char* to = w.buffer + w.used;
  for (char c : text) *to++ = c;
  w.used += text.size();
}

void put_char(map_writer& w, char c) { w.buffer[w.used++] = c; }

// "<zone>:<net>/", the start of the link field and of every entry.
void put_net(map_writer& w, std::string_view zone_text, std::string_view net_text) {
  put(w, zone_text);
  put_char(w, ':');
  put(w, net_text);
  put_char(w, '/');
}

// Writes the decimal text of value to to (at most 11 characters); returns its length.
size_t decimal_text(int32_t value, char* to) {
  char digits[12];
  size_t count = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) to[length++] = '-';
  while (count > 0) to[length++] = digits[--count];
  return length;
}

// The link field's node number.
void put_number(map_writer& w, int32_t value) { w.used += decimal_text(value, w.buffer + w.used); }

void put_line_end(map_writer& w) {
  w.buffer[w.used++] = '\r';
  w.buffer[w.used++] = '\n';
}

}  // namespace

void end_map_line(map_writer& w) {
  if (w.column == 0) return;
  make_room(w);
  put_line_end(w);
  w.column = 0;
}

void set_net_comment(map_writer& w, int32_t zone, int32_t net) {
  // "; Net <zone>:<net>", the numbers in decimal; set once per net, so kept cheap.
  size_t length = 0;
  for (char c : std::string_view("; Net ")) w.pending_comment[length++] = c;
  length += decimal_text(zone, w.pending_comment + length);
  w.pending_comment[length++] = ':';
  length += decimal_text(net, w.pending_comment + length);
  w.pending_length = length;
}

void write_map_entry(map_writer& w, std::string_view zone_text, std::string_view net_text,
                     int32_t link_node, std::string_view node_text) {
  // Zone, net and node texts hold at most 5 characters each (node text: "All").
  int32_t entry_length =
      static_cast<int32_t>(1 + zone_text.size() + 1 + net_text.size() + 1 + node_text.size());
  if (w.column + entry_length > MAP_LINE_COLUMNS) end_map_line(w);
  make_room(w);
  if (w.column == 0) {
    if (w.pending_length != 0) {
      put(w, {w.pending_comment, w.pending_length});
      put_line_end(w);
      w.pending_length = 0;
    }
    size_t field_start = w.used;
    put_net(w, zone_text, net_text);
    put_number(w, link_node);
    while (w.used - field_start < static_cast<size_t>(LINK_FIELD_WIDTH)) put_char(w, ' ');
    w.column = static_cast<int32_t>(w.used - field_start);
  }
  put_char(w, ' ');
  put_net(w, zone_text, net_text);
  put(w, node_text);
  w.column += entry_length;
}

void flush_map(map_writer& w) {
  if (!write_out(w)) write_failed(w);
}

void close_map(map_writer& w) {
  bool ok = write_out(w);
  if (w.handle >= 0) {
    ok = ::close(w.handle) == 0 && ok;
    w.handle = -1;
  } else if (w.stream != nullptr && ok) {
    w.stream->flush();
    ok = static_cast<bool>(*w.stream);
  }
  if (!ok) {
    w.failed = true;
    write_failed(w);
  }
}

void abandon_map(map_writer& w) {
  write_out(w);
  if (w.stream != nullptr && !w.failed) w.stream->flush();
  if (w.handle >= 0) ::close(w.handle);
  w.handle = -1;
}
