// SPDX-License-Identifier: MIT
// The routing map writer.
#include "map_writer.h"

#include <algorithm>
#include <cstring>

#include "decimal.h"
#include "fatal_error.h"

namespace {

bool write_out(map_writer& w) {
  if (w.failed) return false;
  if (w.used == 0) return true;
  if (w.output && !w.output->write(w.buffer, w.used)) {
    w.failed = true;
    return false;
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
  char* at = w.pending_comment;
  for (char c : std::string_view("; Net ")) *at++ = c;
  at = format_decimal(at, zone);
  *at++ = ':';
  at = format_decimal(at, net);
  w.pending_length = static_cast<size_t>(at - w.pending_comment);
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
  const size_t length = static_cast<size_t>(
      format_decimal(w.link_field + w.link_net_length, link_node) - w.link_field);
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

void flush_map(map_writer& w) {
  if (!write_out(w)) write_failed(w);
}

void close_map(map_writer& w) {
  bool ok = write_out(w);
  std::unique_ptr<TOutputFile> output = std::move(w.output);
  // An output whose write failed is abandoned, never finished.
  if (ok && output) ok = output->finish();
  if (!ok) {
    w.failed = true;
    write_failed(w);
  }
}

void abandon_map(map_writer& w) {
  // Standard output keeps what the map had so far; a file is abandoned.
  write_out(w);
  w.output.reset();
}
