// SPDX-License-Identifier: MIT
// Writing the preprocessed route file and the tree file.
#include "output.h"

#include <algorithm>
#include <utility>
#include <vector>

TLineWriter::TLineWriter(TFileOpener& files, const std::string& name, TConsole& console)
    : buffer_(std::make_unique_for_overwrite<char[]>(CAPACITY)), name_(name), console_(console) {
  // A name holding a NUL byte names no file; it is never cut at the NUL.
  file_ = files.open_output(name, nullptr);
  if (!file_) {
    console_.error_line("Can`t create output file ", name_);
    failed_ = true;
  }
}

void TLineWriter::put_address(const TAddress& address) {
  room(ADDRESS_NUMBERS_ROOM);
  used_ =
      static_cast<size_t>(format_address_numbers(buffer_.get() + used_, address) - buffer_.get());
  if (show_domain && address.domain != NO_DOMAIN) {
    put("@");
    put(domain_text(address.domain));
  }
}

void TLineWriter::put_long(std::string_view text) {
  flush();
  if (text.size() <= CAPACITY) {
    put(text);
  } else {
    write(text.data(), text.size());
  }
}

void TLineWriter::write_failed() {
  if (!failed_) console_.error_line("Can`t write output file ", name_);
  failed_ = true;
}

void TLineWriter::write(const char* data, size_t size) {
  if (file_ && !failed_ && size > 0 && !file_->write(data, size)) write_failed();
}

void TLineWriter::flush() {
  write(buffer_.get(), used_);
  used_ = 0;
}

bool TLineWriter::finish() {
  if (!file_) return false;
  flush();
  std::unique_ptr<TOutputFile> file = std::move(file_);
  // After a failed write the file is abandoned, never finished.
  if (!failed_ && !file->finish()) write_failed();
  return !failed_;
}

bool write_route_file(const TNodeStore& store, TFileOpener& files, const std::string& name,
                      TConsole& console) {
  TLineWriter w(files, name, console);
  if (!w.is_open()) return false;
  w.put(";");
  w.end_line();
  w.put("; preprocessed rou file");
  w.end_line();
  w.put(";");
  w.end_line();
  // One walk over the store writes the link lists and notes the unrouted nodes.
  std::vector<uint32_t> unrouted;
  for (uint32_t n = 0; n < store.size(); ++n) {
    const T_node& node = store[n];
    if (!node.used) unrouted.push_back(n);
    int counter = LINKS_PER_LINE;
    for (uint32_t item = node.link_list.head; item != NO_ITEM; item = store.links[item].next) {
      if (counter == LINKS_PER_LINE) {
        // A long list goes on in further lines that repeat the link address.
        w.end_line();
        w.put_address(node.address);
        w.put("\t");
        counter = 0;
      }
      w.put_address(store[store.links[item].node].address);
      w.put(" ");
      ++counter;
    }
  }
  w.end_line();
  w.put(";");
  w.end_line();
  w.put("; unrouted nodes");
  w.end_line();
  w.put(";");
  // Unrouted addresses stand five to a line, each line a comment.
  int counter = LINKS_PER_LINE;
  for (uint32_t n : unrouted) {
    if (counter == LINKS_PER_LINE) {
      w.end_line();
      w.put("; ");
      counter = 0;
    }
    w.put_address(store[n].address);
    w.put(" ");
    ++counter;
  }
  w.end_line();
  return w.finish();
}

namespace {

// Code page 437: "╞═ " for a child with more after it, "╘═ " for the last, "│  " to
// continue a parent's line.
constexpr std::string_view TEE = "\xC6\xCD ";
constexpr std::string_view CORNER = "\xD4\xCD ";
constexpr std::string_view BAR = "\xB3  ";
constexpr std::string_view SPACE = "   ";

void put_depth(TLineWriter& w, int32_t depth) {
  w.put(" (");
  w.put_number(depth);
  w.put(")");
}

// One line of the drawing: indent, box, address and depth. The usual line is built in
// place; a deep indent or an address with a domain goes part by part.
void put_tree_line(TLineWriter& w, std::string_view indent, std::string_view box,
                   const TAddress& address, int32_t depth) {
  constexpr size_t ROOM_BUT_INDENT = 3 + ADDRESS_NUMBERS_ROOM + 3 + NUMBER_TEXT_ROOM;
  if (indent.size() <= TLineWriter::MAX_ROOM - ROOM_BUT_INDENT &&
      (!show_domain || address.domain == NO_DOMAIN)) {
    char* at = w.begin_room(indent.size() + ROOM_BUT_INDENT);
    std::memcpy(at, indent.data(), indent.size());
    at += indent.size();
    at = format_address_numbers(std::copy_n(box.data(), 3, at), address);
    at = format_number_text(std::copy_n(" (", 2, at), depth);
    *at++ = ')';
    w.end_room(at);
  } else {
    w.put(indent);
    w.put(box);
    w.put_address(address);
    put_depth(w, depth);
  }
  w.end_line();
}

// Draws the root and everything below it. The walk keeps its own stack: one frame per
// level that has children left to draw, the next item to draw in each, and one indent
// text that grows by three bytes per level and shrinks back.
void write_tree(const TNodeStore& store, TLineWriter& w) {
  w.put_address(store[TNodeStore::root].address);
  w.end_line();
  std::string indent(SPACE);
  std::vector<uint32_t> next_item{store[TNodeStore::root].downlink_list.head};
  while (!next_item.empty()) {
    uint32_t item = next_item.back();
    if (item == NO_ITEM) {
      next_item.pop_back();
      // Leaving a level takes back what drawing its node added to the indent.
      if (!next_item.empty()) indent.resize(indent.size() - SPACE.size());
      continue;
    }
    const TListItem& drawn = store.downlinks[item];
    next_item.back() = drawn.next;
    bool last = drawn.next == NO_ITEM;
    const T_node& child = store[drawn.node];
    put_tree_line(w, indent, last ? CORNER : TEE, child.address,
                  static_cast<int32_t>(next_item.size()));
    // A child without children of its own needs no frame.
    if (!child.downlink_list.empty()) {
      indent += last ? SPACE : BAR;
      next_item.push_back(child.downlink_list.head);
    }
  }
}

}  // namespace

bool write_tree_file(const TNodeStore& store, TFileOpener& files, const std::string& name,
                     TConsole& console) {
  TLineWriter w(files, name, console);
  if (!w.is_open()) return false;
  write_tree(store, w);
  return w.finish();
}
