// SPDX-License-Identifier: MIT
// The routing map writer.
#include "map_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fatal_error.h"

namespace {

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
  if (MAP_BUFFER_SIZE - w.used < MAP_PIECE_ROOM && !write_out(w)) write_failed(w);
}

// Writes the decimal text of value to to (at most 11 characters); returns its length.
// The digits are counted first and then stored straight into place from the last one
// back: a text built in a scratch buffer and copied whole would be read back before its
// bytes have settled.
size_t decimal_text(int32_t value, char* to) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  size_t length = 1;
  for (uint32_t m = magnitude; m >= 10; m /= 10) ++length;
  if (value < 0) *to++ = '-';
  char* digit = to + length;
  do {
    *--digit = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return length + (value < 0 ? 1 : 0);
}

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

void set_entry_net(map_writer& w, std::string_view zone_text, std::string_view net_text) {
  // " <zone>:<net>/" for the entries, and "<zone>:<net>/" at the start of the link field,
  // each written in place (a copy of the one just written would have to wait for it).
  char* to = w.entry_start;
  char* link = w.link_field;
  *to++ = ' ';
  copy_short_text(to, zone_text);
  copy_short_text(link, zone_text);
  to += zone_text.size();
  link += zone_text.size();
  *to++ = ':';
  *link++ = ':';
  copy_short_text(to, net_text);
  copy_short_text(link, net_text);
  to += net_text.size();
  link += net_text.size();
  *to++ = '/';
  *link++ = '/';
  w.entry_start_length = static_cast<size_t>(to - w.entry_start);
  w.link_net_length = static_cast<size_t>(link - w.link_field);
}

void set_entry_link(map_writer& w, int32_t link_node) {
  // The net's "<zone>:<net>/" is in place; then the link node and blanks to 12 columns.
  size_t length = w.link_net_length;
  length += decimal_text(link_node, w.link_field + length);
  std::memset(w.link_field + length, ' ', LINK_FIELD_WIDTH);
  w.link_field_length = std::max(length, static_cast<size_t>(LINK_FIELD_WIDTH));
}

void begin_map_line(map_writer& w) {
  end_map_line(w);
  make_room(w);
  if (w.pending_length != 0) {
    // The comment has at most 29 characters; its buffer is copied whole.
    std::memcpy(w.buffer + w.used, w.pending_comment, 32);
    w.used += w.pending_length;
    put_line_end(w);
    w.pending_length = 0;
  }
  std::memcpy(w.buffer + w.used, w.link_field, 24);
  w.used += w.link_field_length;
  w.column = static_cast<int32_t>(w.link_field_length);
}

void write_map_entry(map_writer& w, std::string_view zone_text, std::string_view net_text,
                     int32_t link_node, std::string_view node_text) {
  set_entry_net(w, zone_text, net_text);
  set_entry_link(w, link_node);
  write_link_entry(w, node_text);
}

void flush_map(map_writer& w) {
  if (!write_out(w)) write_failed(w);
}

void close_map(map_writer& w) {
  bool ok = write_out(w);
  if (w.handle >= 0 && w.handle == w.output.handle()) {
    if (ok) {
      ok = w.output.commit();
    } else {
      w.output.abandon();
    }
    w.handle = -1;
  } else if (w.handle >= 0) {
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
  if (w.handle >= 0 && w.handle == w.output.handle()) {
    w.output.abandon();
    w.handle = -1;
    return;
  }
  write_out(w);
  if (w.stream != nullptr && !w.failed) w.stream->flush();
  if (w.handle >= 0) ::close(w.handle);
  w.handle = -1;
}
