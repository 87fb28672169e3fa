// SPDX-License-Identifier: MIT
// The routing of a route file as rou reads it: every routed address of a line is an entry
// that sends its mail to the line's link (or, when the link is the system's own address,
// straight to the address itself), and the most specific entry that covers an address
// decides where its mail goes.
//
// An entry covers an address when zone, net and node each equal the address's or are All,
// and its point is All, 0 (a node entry covers the node and its points) or the address's
// point; domains must be equal. Fewer All parts among zone, net and node decide first,
// then an entry for one point comes before one for a node; between entries for the same
// address the first in the file decides and the later one is a conflict.
//
// Entries are kept in file order, compactly: one 64-bit key of 16-bit numbers while every
// number fits and no domain is set (the files tansel and varnholt write), else a wide
// record. A hash index over the addresses finds each address's first entry; nothing is
// sorted but the list of explain --all.
//
// A large file is read in parts on several threads, each part from its own offset into a
// table of its own, and the parts are put together in file order; the index is made on
// several threads too. Whatever the number of threads, the table, its conflicts and
// every text made from it are the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address.h"
#include "console.h"
#include "file_opener.h"
#include "text_file.h"
#include "threading.h"

// How the reading of a file ended.
enum class TReadOutcome {
  READ,      // to its end
  NOT_TEXT,  // at a control byte: no text file
  FAILED,    // at a failed read
};
struct TReadEnd {
  TReadOutcome outcome = TReadOutcome::READ;
  uint32_t bad_line = 0;  // NOT_TEXT: the line and the byte
  unsigned char bad_byte = 0;
};

// An address or an entry's address, with point 0 standing for a node and all its points
// in an entry.
struct TPattern {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  TDomain domain = NO_DOMAIN;

  // How many of zone, net and node are All.
  int all_parts() const {
    return (zone == ALL_NUMBER) + (net == ALL_NUMBER) + (node == ALL_NUMBER);
  }
  bool operator==(const TPattern&) const = default;
};

// The class of an entry in deciding order, 0 to 7: fewer All parts first, then an entry
// for one point before one for a node and its points.
inline int deciding_class(const TPattern& p) { return p.all_parts() * 2 + (p.point == 0 ? 1 : 0); }

// Whether an entry covers an address (the rule in the header comment).
bool covers(const TPattern& entry, const TPattern& address);

// The next hop of an entry whose line's link is the system's own address.
constexpr uint32_t DIRECT_HOP = UINT32_MAX;

// One deciding entry as the subcommands see it.
struct TRule {
  TPattern pattern;
  uint32_t hop;   // place in links(), or DIRECT_HOP
  uint32_t line;  // line number in the file, from 1
};

// A later entry for an address that an earlier one already routes elsewhere.
struct TConflict {
  TPattern pattern;
  uint32_t kept_line;
  uint32_t kept_hop;
  uint32_t line;
  uint32_t hop;
};

class TRouteTable {
 public:
  // aka: the system's own address, or none. threading.threads 0 is taken as 1.
  explicit TRouteTable(const TAddress* aka, TThreading threading = {1})
      : aka_(aka), threading_(threading) {}

  // Reads a whole route file, in parts on several threads when it is a large regular
  // file that can be read at offsets. Lines whose link holds All are reported on the
  // console's standard error and skipped. A control byte (other than tab and form feed)
  // says the file is no text file: the reading stops there (NOT_TEXT, with the line's
  // number and the byte). A failed read ends it too (FAILED); everything before is read
  // and reported as it would be. May throw std::bad_alloc.
  TReadEnd read_file(TInputFile& file, const std::string& name, TConsole& console);

  // Finds the deciding entry of every address and the conflicts. beside, when given,
  // runs on one of the threads meanwhile (or after, on one thread); it may read the
  // links.
  void decide(const std::function<void()>& beside = {});

  const std::vector<TAddress>& links() const { return links_; }
  // Every conflict, in the order of the later entries in the file.
  template <class F>
  void for_each_conflict(F f) const {
    for_each_conflict_in(0, conflicts_.size(), f);
  }
  size_t conflict_count() const { return conflicts_.size(); }
  // The conflicts from the first-th up to the end-th.
  template <class F>
  void for_each_conflict_in(size_t first, size_t end, F f) const {
    for (size_t i = first; i < end; ++i) {
      const TConflictPlaces& c = conflicts_[i];
      const TLine& kept = lines_[c.kept_line];
      const TLine& later = lines_[c.later_line];
      const TPattern pattern = wide_ ? wide_entries_[c.later] : pattern_of_key(c.key);
      f(TConflict{pattern, kept.number, kept.hop, later.number, later.hop});
    }
  }
  // The entries read, deciding or not.
  uint32_t entry_count() const { return entries_; }
  // The threads the table may use (at least 1).
  unsigned threads() const { return threading_.threads > 0 ? threading_.threads : 1; }

  // The deciding entry for an address, or false when no entry covers it (after decide).
  bool find(const TPattern& address, TRule& rule) const;

  // A place in the deciding order: the entries of one class after those of the classes
  // before, in file order within a class. {8, 0} is the end.
  struct TRulePosition {
    int deciding_class = 0;
    uint32_t place = 0;
  };
  static constexpr TRulePosition ORDER_START{0, 0};
  static constexpr TRulePosition ORDER_END{8, 0};

  // Every deciding entry in deciding order (after decide).
  template <class F>
  void for_each_rule(F f) const {
    for_each_rule_in(ORDER_START, ORDER_END, f);
  }
  // The deciding entries from one position up to another.
  template <class F>
  void for_each_rule_in(TRulePosition from, TRulePosition to, F f) const {
    for (int c = from.deciding_class; c < 8 && c <= to.deciding_class; ++c) {
      if (!(classes_ & (1u << c))) continue;
      const uint32_t first = c == from.deciding_class ? from.place : 0;
      const uint32_t end = c == to.deciding_class ? to.place : end_place_;
      if (first >= end) continue;
      // The places rise within a class: the line of each is found by walking on.
      size_t line = line_index(first);
      // A file of one class alone (as tansel and varnholt write them) needs no test.
      const bool one_class = classes_ == 1u << c;
      for (const TSpan& span : spans_) {
        const uint32_t span_end = std::min(span.end, end);
        for (uint32_t place = std::max(span.begin, first); place < span_end; ++place) {
          if ((!one_class && class_at(place) != c) || loses(place)) continue;
          while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
          f(TRule{pattern_at(place), lines_[line].hop, lines_[line].number});
        }
      }
    }
  }
  // Cuts the deciding order into up to pieces stretches of about equal numbers of places
  // (the positions where the stretches after the first begin). With at_new_hop, a cut
  // stands only before a rule whose hop differs from that of the rule before it or where
  // either goes direct: a writer that puts the rules of one hop together starts afresh
  // there. A cut that finds no such place near it is left out.
  std::vector<TRulePosition> cut_order(size_t pieces, bool at_new_hop) const;

  // Hands the memory of the index to the caller: the block, and the index's bytes in it
  // (at and size); find() finds nothing after it.
  std::unique_ptr<char[]> take_index_memory(char*& at, size_t& size) {
    at = reinterpret_cast<char*>(index_);
    size = index_ ? index_size_ * sizeof(uint32_t) : 0;
    index_ = nullptr;
    index_size_ = 0;
    return std::move(index_block_);
  }

  // The deciding entries sorted by address (zone, net, node, point, All first, then the
  // domain's text), in pieces that can be gone through on several threads at once.
  class TAddressOrder {
   public:
    size_t pieces() const { return pieces_.size(); }
    // Every rule of one piece, in order. room(n) gives room for n numbers to sort the
    // piece's rules in (the caller may keep it from piece to piece).
    void for_each_in_piece(size_t piece, const std::function<void(const TRule&)>& f,
                           const std::function<uint64_t*(size_t)>& room) const;

   private:
    friend class TRouteTable;
    enum class TMode {
      RANGES,  // packed numbers sorted in each range, a piece's parts gathered and sorted
      KEYS,    // keys sorted whole at the front, with their lines
      PLACES,  // wide entries: their places sorted
    };
    const TRouteTable* table_ = nullptr;
    TMode mode_ = TMode::PLACES;
    bool packed = false;  // each key fits in one number with the place of its line
    int width = 0;        // the bits in which the keys differ, from low on
    int line_bits = 0;
    int low = 0;
    uint64_t span = 0;
    uint64_t constant = 0;
    // RANGES: the first place of each range, and where each piece begins in each range
    // (pieces + 1 rows of a number a range, counted from the range's first place).
    std::vector<uint32_t> range_starts;
    std::vector<uint32_t> piece_starts;
    std::vector<uint32_t> lines;   // KEYS
    std::vector<uint32_t> places;  // PLACES
    // Each piece: its first entry and its end (not in RANGES).
    std::vector<std::pair<size_t, size_t>> pieces_;
  };
  // Sorts the deciding entries by address (after decide), in place: nothing else may be
  // asked of the table afterwards but through the order.
  // room_size bytes at room (8-byte aligned), if given, are lent for the sort.
  TAddressOrder order_by_address(char* room = nullptr, size_t room_size = 0);
  // Whether order_by_address() sorts in the memory of the keys alone (after decide):
  // narrow entries whose keys, without the bits they all share, fit in one number
  // with the place of their line.
  bool sorts_in_place() const;

  // Two deciding entries whose addresses differ only by domain, for a target syntax that
  // has no domain (after decide); false when there are none.
  bool domain_clash(TRule& first, TRule& second) const;

 private:
  // The places of entries: [begin, end) ranges that rise. One when the file was read on
  // one thread; when it was read in parts, one a part, each beginning at the most entries
  // that the bytes before the part could hold, so that every part had its own room.
  struct TSpan {
    uint32_t begin;
    uint32_t end;
  };
  // A route line that holds entries: its first entry, its number and its hop.
  struct TLine {
    uint32_t first;
    uint32_t number;
    uint32_t hop;
  };
  // Room that resize() takes without writing it, so that the parts' lines are copied
  // into it on their threads, each faulting in its own pages.
  template <class T>
  struct TUnwrittenAllocator : std::allocator<T> {
    template <class U>
    void construct(U* at) noexcept {
      ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... A>
    void construct(U* at, A&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<A>(args)...);
    }
  };
  using TLines = std::vector<TLine, TUnwrittenAllocator<TLine>>;
  // How a part read on a thread of its own is put after the parts before it: where its
  // lines go, what is added to its places and line numbers, and the table's place of
  // each of its links.
  struct TPartJoin {
    size_t first_line = 0;
    size_t lines = 0;
    uint32_t place_base = 0;
    uint32_t number_base = 0;
    std::vector<uint32_t> hops;
  };

  // A conflict: the place of the later entry, and the lines (places in lines_) of the
  // deciding entry and of the later one; and the key of its address (narrow entries),
  // which stays when the keys are sorted in their memory.
  struct TConflictPlaces {
    uint32_t later;
    uint32_t kept_line;
    uint32_t later_line;
    uint64_t key;
  };

  friend class TTableSink;
  // A line skipped for a link with All, reported when the parts are put together.
  struct TSkipNote {
    uint32_t line;
    TAddress link;
  };
  // Reads the lines of source (the whole file, or a part of it read on a thread of its
  // own) into the table, line numbers counted from the table's. file_size (0 when
  // unknown) sizes the table. With a console, skipped lines are reported there as they
  // are met; without one, they are kept in notes_. False at a control byte.
  bool read_lines(TByteSource& source, uint64_t file_size, const std::string& name,
                  TConsole* console, TReadEnd& end);
  // Reads the whole file on the calling thread.
  TReadEnd read_whole(TInputFile& file, uint64_t size, const std::string& name, TConsole& console);
  // Reads the file in parts on threads of their own and puts them together; none (the
  // table untouched but for the room of its keys) when the file is to be read whole.
  std::optional<TReadEnd> read_parts(TInputFile& file, uint64_t size, unsigned parts,
                                     const std::string& name, TConsole& console);
  // Appends the links, the span and the line count of a part read after the table's
  // (its entries at places from base on), with hop_of the table's place of each of its
  // links, and reports its skipped lines; its lines are copied apart.
  void append_part(TRouteTable& part, uint32_t base, std::vector<uint32_t>& hop_of,
                   const std::string& name, TConsole& console);
  static void report_skipped(const std::string& name, uint32_t line, const TAddress& link,
                             TConsole& console);
  // The common case in line: a narrow entry of a line that already has its TLine, with
  // room for it.
  void add_entry(const TPattern& pattern) {
    if (line_open_ && !wide_ && fits_narrow(pattern) && end_place_ < key_room_) {
      keys_[end_place_++] = narrow_key(pattern);
      return;
    }
    add_entry_slowly(pattern);
  }
  void add_entry_slowly(const TPattern& pattern);
  // Twice the room for keys (owned room only).
  void grow_keys();
  static constexpr uint32_t MOST_ENTRIES = UINT32_MAX - 1;
  void widen();
  static bool fits_narrow(const TPattern& p) {
    auto fits = [](int32_t n) { return static_cast<uint32_t>(n) + 1u <= 0xFFFF; };
    return p.domain == NO_DOMAIN && fits(p.zone) && fits(p.net) && fits(p.node) && fits(p.point);
  }
  // Each number + 1 in 16 bits (All is 0), zone first: the order of the keys is that of
  // the addresses.
  static uint64_t narrow_key(const TPattern& p) {
    auto u = [](int32_t n) {
      return static_cast<uint64_t>((static_cast<uint32_t>(n) + 1u) & 0xFFFF);
    };
    return u(p.zone) << 48 | u(p.net) << 32 | u(p.node) << 16 | u(p.point);
  }
  static TPattern pattern_of_key(uint64_t key);
  TPattern pattern_at(uint32_t place) const {
    return wide_ ? wide_entries_[place] : pattern_of_key(keys_[place]);
  }
  int class_at(uint32_t place) const {
    if (wide_) return deciding_class(wide_entries_[place]);
    const uint64_t key = keys_[place];
    return 2 * (((key >> 48) == 0) + (((key >> 32) & 0xFFFF) == 0) +
                (((key >> 16) & 0xFFFF) == 0)) +
           ((key & 0xFFFF) == 1);
  }
  static uint64_t hash_of(const TPattern& p);
  bool same_at(uint32_t place, const TPattern& p) const {
    return wide_ ? wide_entries_[place] == p : keys_[place] == narrow_key(p);
  }
  bool loses(uint32_t place) const { return (loses_[place >> 6] >> (place & 63)) & 1; }
  const TLine& line_of(uint32_t place) const { return lines_[line_index(place)]; }
  // The place in lines_ of the line of an entry.
  size_t line_index(uint32_t place) const;
  // Makes the steps by which line_index() finds a line soon: sizes them for the lines
  // and places of the table, then fills those of the places from from_place up to
  // to_place from the lines from first_line up to end_line (see the .cc).
  void index_lines();
  void plan_line_steps();
  void fill_line_steps(uint64_t from_place, uint64_t to_place, size_t first_line, size_t end_line);
  // The deciding rule before a position, and the first at or after it, looking at no more
  // than limit places; false when there is none there.
  bool rule_before(TRulePosition at, uint32_t limit, TRule& rule) const;
  bool rule_from(TRulePosition& at, uint32_t limit, TRule& rule) const;
  // The span that holds a place, or the first after it (spans_.size() when none).
  size_t span_from(uint32_t place) const;
  // The places of the spans cut into shares of about equal numbers of entries, in order.
  std::vector<std::vector<TSpan>> split_places(unsigned shares) const;
  // decide() with the index in regions, each made by a thread of its own (one: on the
  // calling thread).
  void decide_in_regions(unsigned regions, const std::function<void()>& beside);
  // Bounds the regions by sampled keys and takes room for the mark of each place.
  void plan_regions(unsigned regions);
  // Marks each place from begin up to end with its region; the count of each region.
  std::vector<uint64_t> mark_regions(uint32_t begin, uint32_t end);
  uint64_t region_key_at(uint32_t place) const;
  // A wide entry's region key: from its hash, but apart from the bits that choose its
  // slot and its tag, so that the entries of a region still spread over its slots.
  static uint64_t region_key_of_hash(uint64_t hash) { return hash * 0xD6E8FEB86659FD93ull; }
  // The region of an entry's region key, and the first slot of its hash in region r.
  unsigned region_of(uint64_t region_key) const {
    const auto* bounds = region_bounds_.data();
    const size_t count = region_bounds_.size();
    if (count < 16) {
      unsigned r = 0;
      for (size_t i = 0; i < count; ++i) r += region_key >= bounds[i];
      return r;
    }
    return static_cast<unsigned>(std::upper_bound(bounds, bounds + count, region_key) - bounds);
  }
  uint64_t home_slot(uint64_t hash, unsigned r) const {
    const uint64_t start = region_start_[r];
    return start + (((hash >> 32) * (region_start_[r + 1] - start)) >> 32);
  }
  // Sorts the deciding narrow entries of each of a few ranges by address, on several
  // threads (in the room lent, as order_by_address), and cuts the order into pieces.
  void order_in_ranges(TAddressOrder& order, unsigned threads, char* room, size_t room_size);
  TRule rule_at(uint32_t place, const TPattern& p) const {
    const TLine& line = line_of(place);
    return TRule{p, line.hop, line.number};
  }
  // The first entry of an address, or none (UINT32_MAX).
  uint32_t first_entry(const TPattern& p) const;
  std::vector<uint32_t> places_by_address() const;
  // How the keys are packed with the place of their line (packed false: they do not fit),
  // from the bits in which they differ and those they share.
  void plan_packing(TAddressOrder& order, uint64_t varying, uint64_t common) const;
  // Moves the deciding narrow entries, which do not fit packed, to the front of the keys
  // and sorts them there with their lines, on the calling thread (KEYS).
  void sort_narrow_by_address(TAddressOrder& order);

  const TAddress* aka_;
  TThreading threading_;
  std::vector<TAddress> links_;
  TLines lines_;
  // The line of every 2^line_step_shift_-th place: a line is searched for among a few.
  std::vector<uint32_t> line_steps_;
  int line_step_shift_ = 0;
  // The places of entries (see TSpan).
  std::vector<TSpan> spans_;
  // The narrow entries by place, in room asked for at once (memory that is never written
  // costs nothing). A part read on a thread of its own writes its window of the room of
  // the whole table.
  std::unique_ptr<uint64_t[]> key_block_;
  uint64_t* keys_ = nullptr;
  uint32_t key_room_ = 0;
  std::vector<TPattern> wide_entries_;  // wide entries
  // A bit per place: the entry decides nothing. Only the words of the spans' places are
  // written (and read): those of the room between spans cost no memory.
  std::unique_ptr<uint64_t[]> loses_;
  std::unique_ptr<char[]> index_block_;  // the memory of index_
  uint32_t* index_ = nullptr;            // place + 1 of each address's first entry, 0 free
  uint64_t index_size_ = 0;
  // The index is a table a region: region r holds the slots from region_start_[r] up to
  // region_start_[r + 1], for the entries whose region keys lie from region_bounds_[r - 1]
  // on and below region_bounds_[r]. A narrow entry's region key is its key, so that a
  // region's entries stand together wherever the file keeps its addresses together.
  std::vector<uint64_t> region_start_;
  std::vector<uint64_t> region_bounds_;
  // The region of each place while the index is being made, for marked_regions_
  // regions (0: none marked), with the entries of each region counted in a few counts.
  std::unique_ptr<uint8_t[]> region_marks_;
  unsigned marked_regions_ = 0;
  std::vector<std::vector<uint64_t>> region_counts_;
  uint32_t place_mask_ = UINT32_MAX;  // the bits of a slot that hold the place
  // The bits of a hash that a slot holds beside the place (none while places take all).
  uint32_t slot_tag(uint64_t hash) const {
    // Bits apart from those that choose the slot (the top 32), so that neighbours differ.
    return static_cast<uint32_t>(hash) & ~place_mask_;
  }
  std::vector<TConflictPlaces> conflicts_;
  uint32_t end_place_ = 0;  // the end of the places (of the last span)
  uint32_t entries_ = 0;    // the entries of all spans
  unsigned classes_ = 0;    // a bit per deciding class that has entries
  // The bits in which the deciding narrow keys differ, and those set in all of them.
  uint64_t varying_bits_ = 0;
  uint64_t common_bits_ = 0;
  bool wide_ = false;
  uint32_t line_number_ = 0;
  uint32_t line_hop_ = DIRECT_HOP;
  bool line_open_ = false;     // the current line has its TLine
  bool line_skipped_ = false;  // its link holds All
  // What a part read on a thread of its own leaves for putting the parts together.
  std::vector<TSkipNote> notes_;
  std::optional<TAddress> first_link_;  // the link of its first route line
  std::string first_line_;              // and that line
  TAddrContext end_context_;            // the context after its last line
  bool ended_by_mark_ = false;          // a 0x1A byte ended the file in it
  bool read_failed_ = false;
  // Set on a part that outgrew its window or met an entry that is not narrow: the file is
  // then read again on one thread.
  bool part_ = false;
  bool part_overflow_ = false;
};
