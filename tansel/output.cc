// Writing the preprocessed route file and the tree file.
#include "output.h"

#include <utility>
#include <vector>

TLineWriter::TLineWriter(const std::string& name, TConsole& console)
    : name_(name), console_(console) {
  // A name holding a NUL byte names no file; it is never cut at the NUL.
  if (name.find('\0') == std::string::npos) file_ = std::fopen(name.c_str(), "wb");
  if (!file_) {
    console_.error_line("Can`t create output file ", name_);
    failed_ = true;
  }
}

TLineWriter::~TLineWriter() {
  if (file_) std::fclose(file_);
}

void TLineWriter::write_failed() {
  if (!failed_) console_.error_line("Can`t write output file ", name_);
  failed_ = true;
}

void TLineWriter::flush() {
  if (file_ && !failed_ && !buffer_.empty() &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    write_failed();
  }
  buffer_.clear();
}

bool TLineWriter::finish() {
  if (!file_) return false;
  flush();
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) write_failed();
  return !failed_;
}

bool write_route_file(const TNodeStore& store, const std::string& name, TConsole& console) {
  TLineWriter w(name, console);
  if (!w.is_open()) return false;
  w.put(";");
  w.end_line();
  w.put("; preprocessed rou file");
  w.end_line();
  w.put(";");
  w.end_line();
  for (uint32_t n = 0; n < store.size(); ++n) {
    const T_node& node = store[n];
    int counter = LINKS_PER_LINE;
    for (uint32_t item = node.link_list.head; item != NO_ITEM; item = store.links[item].next) {
      if (counter == LINKS_PER_LINE) {
        // A long list goes on in further lines that repeat the link address.
        w.end_line();
        append_address_text(w.buffer(), node.address);
        w.put("\t");
        counter = 0;
      }
      append_address_text(w.buffer(), store[store.links[item].node].address);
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
  for (uint32_t n = 0; n < store.size(); ++n) {
    if (store[n].used) continue;
    if (counter == LINKS_PER_LINE) {
      w.end_line();
      w.put("; ");
      counter = 0;
    }
    append_address_text(w.buffer(), store[n].address);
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
  append_number_text(w.buffer(), depth);
  w.put(")");
}

// Draws the root and everything below it. The walk keeps its own stack: one frame per
// level, the next item to draw in each, and one indent text that grows by three bytes per
// level and shrinks back.
void write_tree(const TNodeStore& store, TLineWriter& w) {
  append_address_text(w.buffer(), store[TNodeStore::root].address);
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
    next_item.back() = store.downlinks[item].next;
    uint32_t child = store.downlinks[item].node;
    bool last = store.downlinks[item].next == NO_ITEM;
    w.put(indent);
    w.put(last ? CORNER : TEE);
    indent += last ? SPACE : BAR;
    append_address_text(w.buffer(), store[child].address);
    put_depth(w, static_cast<int32_t>(next_item.size()));
    w.end_line();
    next_item.push_back(store[child].downlink_list.head);
  }
}

}  // namespace

bool write_tree_file(const TNodeStore& store, const std::string& name, TConsole& console) {
  TLineWriter w(name, console);
  if (!w.is_open()) return false;
  write_tree(store, w);
  return w.finish();
}
