// SPDX-License-Identifier: MIT
// The routing map writer: link lines of at most 80 columns, each a link field of 12
// columns followed by routed addresses, with a "; Net" comment above a net's first line.
// Every map line ends with CR LF, written here and nowhere else. Output is buffered and
// goes to an output: standard output or the -o file; a failed write is a fatal error
// ("Can't write %s").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "file_opener.h"

constexpr int32_t MAP_LINE_COLUMNS = 80;    // a map line holds at most 80 characters
constexpr int32_t LINK_FIELD_WIDTH = 12;    // the link address is padded to 12 columns
constexpr size_t MAP_BUFFER_SIZE = 262144;  // one write hands over this much
// Room that one piece of a map line needs at most (a comment, a link field or an entry).
constexpr size_t MAP_PIECE_ROOM = 256;

struct map_writer {
  int32_t column = 0;             // characters on the current map line; 0 = none open
  char pending_comment[80] = {};  // the comment waiting for the net's first map line
  size_t pending_length = 0;      // 0 = no comment pending
  // The net and the link of the entries, set once for many: " <zone>:<net>/", the
  // start of every entry, and the link field "<zone>:<net>/<link node>" padded to 12
  // columns. Both are copied whole; only their lengths count.
  char entry_start[32] = {};
  size_t entry_start_length = 0;
  char link_field[48] = {};
  size_t link_field_length = 0;
  size_t link_net_length = 0;           // the "<zone>:<net>/" at the link field's start
  std::unique_ptr<TOutputFile> output;  // standard output or the -o file
  std::string name;                     // what a write failure names
  std::ostream* err = nullptr;          // console error stream for the failure message
  bool failed = false;                  // a write failed: nothing more is written
  size_t used = 0;                      // bytes waiting in buffer
  char buffer[MAP_BUFFER_SIZE];
};

// Ends the open map line, if there is one.
void end_map_line(map_writer& writer);

// Makes "; Net <zone>:<net>" the comment pending for the next map line; replaces a
// comment that was never written.
void set_net_comment(map_writer& writer, int32_t zone, int32_t net);

// An entry in three steps, the first two set once for the many entries of one net and
// one hub: the net that the entries belong to (zone and net texts of at most 5
// characters each), then the link node, then write_map_entry for each entry's node text.
// write_map_entry writes the routed address zone:net/node, opening a new line with the
// link field zone:net/<link node> when no line is open or the entry would pass column 80.
void set_entry_net(map_writer& writer, std::string_view zone_text, std::string_view net_text);
void set_entry_link(map_writer& writer, int32_t link_node);
inline void write_map_entry(map_writer& writer, std::string_view node_text);
inline void write_map_entry_in_line(map_writer& writer, std::string_view node_text);

// Ends the open line, if any, and begins a new one for write_map_entry: the pending
// comment, then the link field.
void begin_map_line(map_writer& writer);

// Hands the buffered bytes to the stream or the file; a failure is a fatal error.
void flush_map(map_writer& writer);

// Flushes and finishes the output (standard output is only flushed); a failure is a
// fatal error.
void close_map(map_writer& writer);

// Hands over what is buffered and abandons the output without reporting anything: the
// run is already ending in an error.
void abandon_map(map_writer& writer);

// Copies a text of at most 8 characters to to: two overlapping fixed copies beat a loop
// for texts this short.
inline void copy_short_text(char* to, std::string_view text) {
  const char* from = text.data();
  size_t length = text.size();
  if (length >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + length - 4, from + length - 4, 4);
  } else if (length >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + length - 2, from + length - 2, 2);
  } else if (length == 1) {
    *to = *from;
  }
}

// Opens a new map line when needed and writes the entry start; returns where the node
// text of an entry of entry_length characters goes.
inline char* begin_link_entry(map_writer& w, int32_t entry_length) {
  if (w.column == 0 || w.column + entry_length > MAP_LINE_COLUMNS) {
    begin_map_line(w);
  } else if (MAP_BUFFER_SIZE - w.used < MAP_PIECE_ROOM) {
    flush_map(w);
  }
  char* to = w.buffer + w.used;
  std::memcpy(to, w.entry_start, 16);
  w.used += w.entry_start_length;
  w.column += entry_length;
  return to + w.entry_start_length;
}

inline void write_map_entry(map_writer& w, std::string_view node_text) {
  size_t length = node_text.size();
  char* to = begin_link_entry(w, static_cast<int32_t>(w.entry_start_length + length));
  if (length <= 8) {
    copy_short_text(to, node_text);
  } else {
    std::memcpy(to, node_text.data(), length);
  }
  w.used += length;
}

// write_map_entry for a node text of at most 8 characters that has 8 bytes to read from
// its start (a number inside a nodelist line): copied as one piece of 8 bytes.
inline void write_map_entry_in_line(map_writer& w, std::string_view node_text) {
  char* to = begin_link_entry(w, static_cast<int32_t>(w.entry_start_length + node_text.size()));
  std::memcpy(to, node_text.data(), 8);
  w.used += node_text.size();
}
