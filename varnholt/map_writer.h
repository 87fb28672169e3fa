// The routing map writer: link lines of at most 80 columns, each a link field of 12
// columns followed by routed addresses, with a "; Net" comment above a net's first line.
// Every map line ends with CR LF, written here and nowhere else. Output is buffered and
// goes either to a stream (standard output) or to a file descriptor (the -o file); a
// failed write is a fatal error ("Can't write %s").
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

constexpr int32_t MAP_LINE_COLUMNS = 80;  // a map line holds at most 80 characters
constexpr int32_t LINK_FIELD_WIDTH = 12;  // the link address is padded to 12 columns
constexpr size_t MAP_BUFFER_SIZE = 32768;

struct map_writer {
  int32_t column = 0;              // characters on the current map line; 0 = none open
  char pending_comment[80] = {};   // the comment waiting for the net's first map line
  size_t pending_length = 0;       // 0 = no comment pending
  std::ostream* stream = nullptr;  // the map goes here when there is no output file...
  int handle = -1;                 // ...or to this open file
  std::string name;                // what a write failure names
  std::ostream* err = nullptr;     // console error stream for the failure message
  bool failed = false;             // a write failed: nothing more is written
  size_t used = 0;                 // bytes waiting in buffer
  char buffer[MAP_BUFFER_SIZE];
};

// Ends the open map line, if there is one.
void end_map_line(map_writer& writer);

// Makes "; Net <zone>:<net>" the comment pending for the next map line; replaces a
// comment that was never written.
void set_net_comment(map_writer& writer, int32_t zone, int32_t net);

// Writes the routed address zone:net/node, opening a new line with the link field
// zone:net/<link_node> when no line is open or the entry would pass column 80.
void write_map_entry(map_writer& writer, std::string_view zone_text, std::string_view net_text,
                     int32_t link_node, std::string_view node_text);

// Hands the buffered bytes to the stream or the file; a failure is a fatal error.
void flush_map(map_writer& writer);

// Flushes and closes the output (the file; the stream is only flushed); a failure is a
// fatal error.
void close_map(map_writer& writer);

// Flushes and closes without reporting anything: the run is already ending in an error.
void abandon_map(map_writer& writer);
