// SPDX-License-Identifier: MIT
// Reading a route file into entries, the index of each address's first entry, the
// conflicts and the orders of the subcommands.
#include "route_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "big_block.h"
#include "hash_index.h"
#include "parallel.h"
#include "route_file.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// The order of addresses: zone, net, node and point as numbers (All first), then the
// domain's text.
bool pattern_less(const TPattern& a, const TPattern& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  if (a.point != b.point) return a.point < b.point;
  if (a.domain == b.domain) return false;
  return domain_text(a.domain) < domain_text(b.domain);
}

bool same_numbers(const TPattern& a, const TPattern& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool same_address_with_point(const TAddress& a, const TAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

// The first control byte other than tab and form feed in [p, end), or null. Looks at
// eight bytes at a time: every byte of the file passes here.
const char* find_control_byte(const char* p, const char* end) {
  auto control = [](unsigned char byte) { return byte < 0x20 && byte != '\t' && byte != '\f'; };
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // A byte below 0x20 sets its high bit here; a byte of 0x80 or more never does.
      // Flags above a set one may be false: a word with any flag is looked at byte by
      // byte.
      if (((word - ONES * 0x20) & ~word & HIGHS) != 0) {
        for (int i = 0; i < 8; ++i) {
          if (control(static_cast<unsigned char>(p[i]))) return p + i;
        }
      }
      p += 8;
    }
  }
  for (; p < end; ++p) {
    if (control(static_cast<unsigned char>(*p))) return p;
  }
  return nullptr;
}

}  // namespace

bool covers(const TPattern& entry, const TPattern& address) {
  auto part = [](int32_t e, int32_t a) { return e == ALL_NUMBER || e == a; };
  return entry.domain == address.domain && part(entry.zone, address.zone) &&
         part(entry.net, address.net) && part(entry.node, address.node) &&
         (entry.point == 0 || entry.point == ALL_NUMBER || entry.point == address.point);
}

// Hands every routed address of the file to the table; the reading procedure calls it.
class TTableSink {
 public:
  explicit TTableSink(TRouteTable& table) : table_(table) {}
  void on_link(const TAddress& link) {
    TRouteTable& t = table_;
    if (!t.first_link_) t.first_link_ = link;
    t.line_open_ = false;
    t.line_skipped_ = link.is_wildcard();
    if (t.line_skipped_) {
      skipped_link_ = link;
      return;
    }
    if (t.aka_ && same_address_with_point(link, *t.aka_)) {
      t.line_hop_ = DIRECT_HOP;
      return;
    }
    // Lines of one link mostly stand together: only a new link gets a place.
    if (t.links_.empty() || !same_address_with_point(t.links_.back(), link)) {
      t.links_.push_back(link);
    }
    t.line_hop_ = static_cast<uint32_t>(t.links_.size() - 1);
  }
  void on_pair(const TAddress&, const TAddress& routed, bool) {
    TRouteTable& t = table_;
    if (t.line_skipped_) {
      skipped_pairs_ = true;
      return;
    }
    TPattern p{routed.zone, routed.net, routed.node, routed.point, routed.domain};
    // A node's entry and its entry for all points cover the same addresses.
    if (p.point == ALL_NUMBER) p.point = 0;
    t.add_entry(p);
  }

  // Whether the line just read was skipped for a link with All, and that link.
  bool skipped_with_pairs() const { return table_.line_skipped_ && skipped_pairs_; }
  const TAddress& skipped_link() const { return skipped_link_; }
  void next_line() { skipped_pairs_ = false; }

 private:
  TRouteTable& table_;
  TAddress skipped_link_;
  bool skipped_pairs_ = false;
};

TPattern TRouteTable::pattern_of_key(uint64_t key) {
  auto n = [key](int shift) { return static_cast<int32_t>((key >> shift) & 0xFFFF) - 1; };
  return TPattern{n(48), n(32), n(16), n(0), NO_DOMAIN};
}

uint64_t TRouteTable::hash_of(const TPattern& p) {
  if (fits_narrow(p)) return hash_mix(narrow_key(p));
  uint64_t h = hash_mix(static_cast<uint64_t>(static_cast<uint32_t>(p.zone)) << 32 |
                        static_cast<uint32_t>(p.net));
  h = hash_mix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(p.node)) << 32 |
                    static_cast<uint32_t>(p.point)));
  return hash_mix(h ^ p.domain);
}

void TRouteTable::widen() {
  wide_entries_.reserve(end_place_ + 1);
  for (uint32_t place = 0; place < end_place_; ++place) {
    wide_entries_.push_back(pattern_of_key(keys_[place]));
  }
  key_block_.reset();
  keys_ = nullptr;
  key_room_ = 0;
  wide_ = true;
}

void TRouteTable::grow_keys() {
  const uint64_t room =
      std::min<uint64_t>(std::max<uint64_t>(1024, uint64_t{key_room_} * 2), MOST_ENTRIES);
  std::unique_ptr<uint64_t[]> grown(new uint64_t[room]);
  if (end_place_ > 0) std::memcpy(grown.get(), keys_, end_place_ * sizeof(uint64_t));
  key_block_ = std::move(grown);
  keys_ = key_block_.get();
  key_room_ = static_cast<uint32_t>(room);
}

void TRouteTable::add_entry_slowly(const TPattern& pattern) {
  const bool narrow = !wide_ && fits_narrow(pattern);
  if (part_ && (!narrow || end_place_ == key_room_)) {
    part_overflow_ = true;
    return;
  }
  if (end_place_ == MOST_ENTRIES) throw std::bad_alloc();
  if (!line_open_) {
    lines_.push_back(TLine{end_place_, line_number_, line_hop_});
    line_open_ = true;
  }
  if (!wide_ && !narrow) widen();
  if (wide_) {
    wide_entries_.push_back(pattern);
  } else {
    if (end_place_ == key_room_) grow_keys();
    keys_[end_place_] = narrow_key(pattern);
  }
  ++end_place_;
}

bool TRouteTable::read_lines(TByteSource& source, uint64_t file_size, const std::string& name,
                             TConsole* console, TReadEnd& end) {
  // Every routed address takes two bytes of the file at least: room for that many is
  // asked for at once, and memory that is never written costs nothing. When the system
  // will not give that much, the table grows as it goes.
  if (!part_ && file_size > 0 && !keys_) {
    try {
      const uint64_t room = std::min<uint64_t>(file_size / 2 + 1, MOST_ENTRIES);
      key_block_.reset(new uint64_t[room]);
      keys_ = key_block_.get();
      key_room_ = static_cast<uint32_t>(room);
    } catch (const std::bad_alloc&) {
    }
  }
  TRouteSettings settings;
  settings.chain_lines = true;
  settings.context_after = aka_;
  TTableSink sink(*this);
  TTextLineReader reader(source, !part_);
  std::string_view line;
  while (reader.next_line(line)) {
    ++line_number_;
    if (const char* bad = find_control_byte(line.data(), line.data() + line.size())) {
      end.outcome = TReadOutcome::NOT_TEXT;
      end.bad_line = line_number_;
      end.bad_byte = static_cast<unsigned char>(*bad);
      return false;
    }
    sink.next_line();
    line_open_ = false;
    line_skipped_ = false;
    const bool had_link = first_link_.has_value();
    read_route_line(line, settings, sink);
    if (!had_link && first_link_) {
      // Kept with the line feed after it, as the reading procedure wants its lines.
      first_line_.assign(line);
      first_line_ += '\n';
    }
    if (sink.skipped_with_pairs()) {
      if (console) {
        report_skipped(name, line_number_, sink.skipped_link(), *console);
      } else {
        notes_.push_back(TSkipNote{line_number_, sink.skipped_link()});
      }
    }
    if (part_overflow_) return true;
  }
  ended_by_mark_ = reader.ended_by_mark();
  return true;
}

void TRouteTable::report_skipped(const std::string& name, uint32_t line, const TAddress& link,
                                 TConsole& console) {
  console.error_line("rou: ", name, ":", line, ": the link ", link.to_text(),
                     " holds All and is no next hop: line skipped");
}

TReadEnd TRouteTable::read_whole(TInputFile& file, uint64_t size, const std::string& name,
                                 TConsole& console) {
  if (aka_) set_addr_context(*aka_);
  TReadEnd end;
  if (read_lines(file, size, name, &console, end) && file.failed()) {
    end.outcome = TReadOutcome::FAILED;
  }
  spans_.clear();
  if (end_place_ > 0) spans_.push_back(TSpan{0, end_place_});
  entries_ = end_place_;
  return end;
}

TReadEnd TRouteTable::read_file(TInputFile& file, const std::string& name, TConsole& console) {
  const uint64_t size = file.regular_size().value_or(0);
  if (ADDR_CONTEXT_PER_THREAD && file.reads_at_offsets() && size / 2 + 2 < MOST_ENTRIES) {
    const uint64_t parts = threading_.parts_for(size);
    if (parts > 1) {
      if (std::optional<TReadEnd> end =
              read_parts(file, size, static_cast<unsigned>(parts), name, console)) {
        return *end;
      }
    }
  }
  const TReadEnd end = read_whole(file, size, name, console);
  index_lines();
  return end;
}

void TRouteTable::plan_line_steps() {
  // About eight lines to a step.
  const uint64_t per_step = std::max<uint64_t>(1, uint64_t{end_place_} / (lines_.size() / 8 + 1));
  line_step_shift_ = static_cast<int>(std::bit_width(per_step)) - 1;
  line_steps_.resize((end_place_ >> line_step_shift_) + 1);
}

void TRouteTable::fill_line_steps(uint64_t from_place, uint64_t to_place, size_t first_line,
                                  size_t end_line) {
  // The line of each step's place is the last that begins at or before it: among the
  // lines from first_line up to end_line, or the one before them (the first line of
  // all for a place before every line).
  const size_t steps = line_steps_.size();
  size_t step =
      static_cast<size_t>((from_place + (uint64_t{1} << line_step_shift_) - 1) >> line_step_shift_);
  size_t line = first_line > 0 ? first_line - 1 : 0;
  for (; step < steps; ++step) {
    const uint64_t place = uint64_t{step} << line_step_shift_;
    if (place >= to_place) break;
    while (line + 1 < end_line && lines_[line + 1].first <= place) ++line;
    line_steps_[step] = static_cast<uint32_t>(line);
  }
}

void TRouteTable::index_lines() {
  plan_line_steps();
  fill_line_steps(0, uint64_t{end_place_} + 1, 0, lines_.size());
}

namespace {

// The offset of the first line that begins at or after at (at least 1): after the first
// line feed from at - 1 on, or the end of the file. None when a read fails.
std::optional<uint64_t> line_start_from(const TInputFile& file, uint64_t at) {
  char block[1 << 14];
  uint64_t offset = at - 1;
  while (true) {
    bool failed = false;
    const size_t got = file.read_at(offset, block, sizeof block, failed);
    if (failed) return std::nullopt;
    if (got == 0) return offset;
    if (const void* feed = std::memchr(block, '\n', got)) {
      return offset + static_cast<uint64_t>(static_cast<const char*>(feed) - block) + 1;
    }
    offset += got;
  }
}

bool same_context(const TAddrContext& a, const TAddrContext& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

// Takes the link of a route line and nothing else.
struct TLinkSink {
  TAddress link;
  void on_link(const TAddress& address) { link = address; }
  void on_pair(const TAddress&, const TAddress&, bool) {}
};

}  // namespace

std::optional<TReadEnd> TRouteTable::read_parts(TInputFile& file, uint64_t size, unsigned parts,
                                                const std::string& name, TConsole& console) {
  if (aka_) set_addr_context(*aka_);
  // Every part is read from the context that the file begins with. A part whose first
  // route line reads otherwise from the context that the part before it leaves is read
  // again from that one: only the first line of a part can tell, since every line sets
  // the context for the next from its own link (or the own address).
  const TAddrContext start = addr_context;
  std::vector<uint64_t> from(parts + 1, 0);
  from[parts] = TFileRange::TO_END;
  for (unsigned k = 1; k < parts; ++k) {
    const std::optional<uint64_t> at = line_start_from(file, size / parts * k);
    // A file that cannot be read at offsets after all is read through, as a stream.
    if (!at) return std::nullopt;
    from[k] = std::max(from[k - 1], std::min(*at, size));
  }
  // Each part's entries take places from the most that the bytes before it could hold
  // (a routed address and the blank before it take two bytes at least): a window of the
  // one block of keys that no other part writes. The last part may find the file grown.
  std::vector<uint32_t> base(parts + 1);
  for (unsigned k = 0; k < parts; ++k) base[k] = static_cast<uint32_t>((from[k] + 1) / 2);
  base[parts] = static_cast<uint32_t>(size / 2 + 2);
  try {
    key_block_.reset(new uint64_t[base[parts]]);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  keys_ = key_block_.get();
  key_room_ = base[parts];
  std::vector<TRouteTable> tables;
  tables.reserve(parts);
  auto make_part = [&](unsigned k) {
    TRouteTable part(aka_);
    part.part_ = true;
    part.keys_ = keys_ + base[k];
    part.key_room_ = base[k + 1] - base[k];
    // Room for the lines at once (a line with entries takes four bytes at least): memory
    // never written costs nothing, and the part's list is not moved as it grows.
    try {
      part.lines_.reserve(size_t{part.key_room_} / 2 + 1);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return part;
  };
  for (unsigned k = 0; k < parts; ++k) tables.push_back(make_part(k));
  std::vector<TReadEnd> ends(parts);
  auto read_part = [&](unsigned k, const TAddrContext& context) {
    addr_context = context;
    TFileRange range(file, from[k], from[k + 1]);
    TRouteTable& part = tables[k];
    const uint64_t to = k + 1 < parts ? from[k + 1] : size;
    part.read_lines(range, to > from[k] ? to - from[k] : 0, name, nullptr, ends[k]);
    part.read_failed_ = range.failed();
    part.end_context_ = addr_context;
  };
  run_parallel(parts, [&](size_t k) { read_part(static_cast<unsigned>(k), start); });
  if (std::ranges::any_of(tables, [](const TRouteTable& part) { return part.part_overflow_; })) {
    addr_context = start;
    return std::nullopt;
  }
  size_t total_lines = 0;
  for (const TRouteTable& part : tables) total_lines += part.lines_.size();
  lines_.reserve(total_lines);

  TRouteSettings settings;
  settings.chain_lines = true;
  settings.context_after = aka_;
  // First every part is made right (read again where its context was not the one it
  // was read from), up to the one where the file ends; only then are they put together,
  // so that a part that sends the file to be read whole has changed nothing.
  TAddrContext context = start;
  unsigned last = parts - 1;
  for (unsigned k = 0; k < parts; ++k) {
    TRouteTable& part = tables[k];
    if (!same_context(context, start) && part.first_link_) {
      addr_context = context;
      TLinkSink sink;
      const std::string_view line(part.first_line_.data(), part.first_line_.size() - 1);
      read_route_line(line, settings, sink);
      if (!same_address_with_point(sink.link, *part.first_link_)) {
        part = make_part(k);
        ends[k] = TReadEnd{};
        read_part(k, context);
        if (part.part_overflow_) {
          addr_context = start;
          return std::nullopt;
        }
      }
    }
    if (part.first_link_) context = part.end_context_;
    if (ends[k].outcome == TReadOutcome::NOT_TEXT || part.read_failed_ || part.ended_by_mark_) {
      last = k;
      break;
    }
  }
  // The parts' links, spans and messages are put together in order here; their lines
  // are copied into place on the threads, each part's with its line numbers and hops
  // made the table's.
  TReadEnd end;
  std::vector<TPartJoin> joins(last + 1);
  size_t links = 0;
  for (unsigned k = 0; k <= last; ++k) links += tables[k].links_.size();
  links_.reserve(links);
  size_t lines = 0;
  for (unsigned k = 0; k <= last; ++k) {
    TRouteTable& part = tables[k];
    joins[k].first_line = lines;
    joins[k].place_base = base[k];
    joins[k].number_base = line_number_;
    joins[k].lines = part.lines_.size();
    lines += part.lines_.size();
    append_part(part, base[k], joins[k].hops, name, console);
    if (ends[k].outcome == TReadOutcome::NOT_TEXT) {
      end = ends[k];
      end.bad_line += joins[k].number_base;
    } else if (part.read_failed_) {
      end.outcome = TReadOutcome::FAILED;
    }
  }
  lines_.resize(lines);
  plan_line_steps();
  // The regions in which the table will be decided, and each entry's, are found here
  // too: with every part's entries in place, while the threads run anyway.
  const unsigned regions = threading_.shares_for(entries_);
  if (regions > 1) {
    plan_regions(regions);
    region_counts_.assign(last + 1, std::vector<uint64_t>(regions, 0));
  }
  // The lines and the marks lie close together in memory, where threads that fault
  // their pages in at once wait for each other: their pages are taken here.
  take_pages(lines_.data(), lines_.size() * sizeof(TLine));
  if (regions > 1) {
    for (const TSpan& span : spans_) take_pages(&region_marks_[span.begin], span.end - span.begin);
  }
  run_parallel(last + 1, [&](size_t k) {
    TRouteTable& part = tables[k];
    const TPartJoin& join = joins[k];
    TLine* to = lines_.data() + join.first_line;
    for (const TLine& line : part.lines_) {
      *to++ = TLine{line.first + join.place_base, line.number + join.number_base,
                    line.hop == DIRECT_HOP ? DIRECT_HOP : join.hops[line.hop]};
    }
    // The steps whose places lie from this part's first place up to the next part's.
    const uint64_t from_place = k == 0 ? 0 : join.place_base;
    const uint64_t to_place = k == last ? uint64_t{end_place_} + 1 : joins[k + 1].place_base;
    fill_line_steps(from_place, to_place, join.first_line, join.first_line + join.lines);
    if (regions > 1) {
      region_counts_[k] = mark_regions(join.place_base, join.place_base + part.end_place_);
    }
  });
  // The parts' lines are given back here, on one thread: memory given back while other
  // threads run stops them all.
  tables.clear();
  addr_context = context;
  return end;
}

void TRouteTable::append_part(TRouteTable& part, uint32_t base, std::vector<uint32_t>& hop_of,
                              const std::string& name, TConsole& console) {
  const uint32_t line_base = line_number_;
  // Lines of one link mostly stand together: a part that goes on with the link of the
  // part before gives it no new place.
  hop_of.resize(part.links_.size());
  for (size_t i = 0; i < part.links_.size(); ++i) {
    if (i == 0 && !links_.empty() && same_address_with_point(links_.back(), part.links_[0])) {
      hop_of[i] = static_cast<uint32_t>(links_.size() - 1);
      continue;
    }
    links_.push_back(part.links_[i]);
    hop_of[i] = static_cast<uint32_t>(links_.size() - 1);
  }
  if (part.end_place_ > 0) {
    spans_.push_back(TSpan{base, base + part.end_place_});
    end_place_ = base + part.end_place_;
    entries_ += part.end_place_;
  }
  line_number_ += part.line_number_;
  for (const TSkipNote& note : part.notes_) {
    report_skipped(name, line_base + note.line, note.link, console);
  }
}

size_t TRouteTable::line_index(uint32_t place) const {
  // The line is among those from the line of the place's step to that of the next step.
  auto from = lines_.begin();
  auto to = lines_.end();
  const size_t step = place >> line_step_shift_;
  if (step < line_steps_.size()) {
    from += line_steps_[step];
    if (step + 1 < line_steps_.size()) to = lines_.begin() + line_steps_[step + 1] + 1;
  }
  auto it = std::upper_bound(from, to, place,
                             [](uint32_t at, const TLine& line) { return at < line.first; });
  return static_cast<size_t>(it - lines_.begin()) - 1;
}

uint32_t TRouteTable::first_entry(const TPattern& p) const {
  if (index_size_ == 0) return NONE;
  // A table of narrow entries holds no other.
  if (!wide_ && !fits_narrow(p)) return NONE;
  const uint64_t hash = hash_of(p);
  const uint32_t tag = slot_tag(hash);
  const unsigned r = region_of(wide_ ? region_key_of_hash(hash) : narrow_key(p));
  const uint64_t start = region_start_[r];
  const uint64_t end = region_start_[r + 1];
  uint64_t slot = home_slot(hash, r);
  while (true) {
    const uint32_t held = index_[slot];
    if (held == 0) return NONE;
    if ((held & ~place_mask_) == tag && same_at((held & place_mask_) - 1, p)) {
      return (held & place_mask_) - 1;
    }
    if (++slot == end) slot = start;
  }
}

namespace {

// A hint to the processor that the memory at address will be read soon.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// The slots are all over memory: each is asked for some entries ahead of its use, so
// that the waits overlap.
constexpr uint32_t AHEAD = 16;

}  // namespace

std::vector<std::vector<TRouteTable::TSpan>> TRouteTable::split_places(unsigned shares) const {
  std::vector<std::vector<TSpan>> split(shares);
  const uint64_t each = (uint64_t{entries_} + shares - 1) / shares;
  size_t share = 0;
  uint64_t taken = 0;  // by the current share
  for (TSpan span : spans_) {
    while (span.begin < span.end) {
      const uint64_t room = each - taken;
      const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(room, span.end - span.begin));
      split[share].push_back(TSpan{span.begin, span.begin + size});
      span.begin += size;
      taken += size;
      if (taken == each && share + 1 < shares) {
        ++share;
        taken = 0;
      }
    }
  }
  return split;
}

void TRouteTable::decide(const std::function<void()>& beside) {
  decide_in_regions(threading_.shares_for(entries_), beside);
}

uint64_t TRouteTable::region_key_at(uint32_t place) const {
  return wide_ ? region_key_of_hash(hash_of(wide_entries_[place])) : keys_[place];
}

void TRouteTable::plan_regions(unsigned regions) {
  // The regions are ranges of region keys of about equal numbers of entries, bounded by
  // keys sampled evenly from the file.
  region_bounds_.clear();
  constexpr uint64_t SAMPLES_PER_REGION = 64;
  const uint64_t samples = SAMPLES_PER_REGION * regions;
  std::vector<uint64_t> sampled;
  sampled.reserve(samples);
  const uint64_t every = std::max<uint64_t>(1, entries_ / samples);
  uint64_t next = every / 2;  // the entry to sample next, counted over all spans
  uint64_t before = 0;        // the entries of the spans before
  for (const TSpan& span : spans_) {
    for (; next < before + (span.end - span.begin); next += every) {
      sampled.push_back(region_key_at(static_cast<uint32_t>(span.begin + (next - before))));
    }
    before += span.end - span.begin;
  }
  std::sort(sampled.begin(), sampled.end());
  for (unsigned r = 1; r < regions && !sampled.empty(); ++r) {
    region_bounds_.push_back(sampled[sampled.size() * r / regions]);
  }
  region_marks_.reset(new uint8_t[end_place_]);
  marked_regions_ = regions;
}

std::vector<uint64_t> TRouteTable::mark_regions(uint32_t begin, uint32_t end) {
  // Counted apart from the other threads' counts, which would share their cache lines.
  std::vector<uint64_t> count(marked_regions_, 0);
  // Entries that follow each other mostly lie in one region: while they do, the region
  // is not looked for, and they are counted together.
  const size_t bounds = region_bounds_.size();
  unsigned r = 0;
  uint64_t low = 1;  // the region's keys: from low on and below high (when has_high)
  uint64_t high = 0;
  bool has_high = true;
  uint64_t run = 0;
  for (uint32_t place = begin; place < end; ++place) {
    const uint64_t key = region_key_at(place);
    if (key < low || (has_high && key >= high)) {
      count[r] += run;
      run = 0;
      r = region_of(key);
      low = r > 0 ? region_bounds_[r - 1] : 0;
      has_high = r < bounds;
      high = has_high ? region_bounds_[r] : 0;
    }
    region_marks_[place] = static_cast<uint8_t>(r);
    ++run;
  }
  count[r] += run;
  return count;
}

void TRouteTable::decide_in_regions(unsigned regions, const std::function<void()>& beside) {
  loses_.reset(new uint64_t[(uint64_t{end_place_} + 63) / 64]);
  for (const TSpan& span : spans_) {
    const uint64_t first = span.begin / 64;
    std::memset(&loses_[first], 0, ((span.end + 63) / 64 - first) * sizeof(uint64_t));
  }
  classes_ = 0;
  conflicts_.clear();
  auto hash_at = [this](uint32_t place) {
    return wide_ ? hash_of(wide_entries_[place]) : hash_mix(keys_[place]);
  };
  auto same = [this](uint32_t a, uint32_t b) {
    return wide_ ? wide_entries_[a] == wide_entries_[b] : keys_[a] == keys_[b];
  };
  // The region of every entry is written down first, with the entries of each region
  // counted: while the parts of the file were put together when it was read in parts,
  // else here by all threads, each for its share of the entries.
  std::vector<std::vector<uint64_t>> counts;
  if (regions == 1) {
    region_bounds_.clear();
    counts.assign(1, std::vector<uint64_t>(1, entries_));
  } else if (marked_regions_ == regions) {
    counts = std::move(region_counts_);
  } else {
    plan_regions(regions);
    const std::vector<std::vector<TSpan>> shares = split_places(regions);
    counts.resize(regions);
    run_parallel(regions, [&](size_t t) {
      std::vector<uint64_t> count(regions, 0);
      for (const TSpan& span : shares[t]) {
        const std::vector<uint64_t> in_span = mark_regions(span.begin, span.end);
        for (unsigned r = 0; r < regions; ++r) count[r] += in_span[r];
      }
      counts[t] = std::move(count);
    });
  }
  const uint8_t* region_of_place = region_marks_.get();
  // A quarter as many slots again as entries a region: probes stay short enough. While
  // the places leave the top byte of a slot free, it holds 8 bits of the hash, so that a
  // probe past another address's slot mostly needs no look at that entry.
  region_start_.assign(regions + 1, 0);
  for (unsigned r = 0; r < regions; ++r) {
    uint64_t entries = 0;
    for (const std::vector<uint64_t>& count : counts) entries += count[r];
    region_start_[r + 1] = region_start_[r] + entries + entries / 4 + 2;
  }
  index_size_ = region_start_[regions];
  const size_t index_bytes = index_size_ * sizeof(uint32_t);
  // On one thread the slots are probed all over: in huge pages where the system has
  // them, the probes miss the address cache less and the table takes a few page faults
  // instead of one per 4 KiB. Each thread of several keeps to its region, and threads
  // that take huge pages at once wait for each other.
  index_ = reinterpret_cast<uint32_t*>(allocate_block(index_bytes, regions == 1, index_block_));
  place_mask_ = end_place_ < (uint32_t{1} << 24) - 1 ? (uint32_t{1} << 24) - 1 : UINT32_MAX;
  // What each region saw of its deciding entries: their classes, and the bits of their
  // keys (narrow ones) that are set in any and in all.
  struct TSeen {
    unsigned classes = 0;
    uint64_t any = 0;
    uint64_t all = ~uint64_t{0};
  };
  std::vector<TSeen> seen_in(regions);
  std::vector<std::vector<TConflictPlaces>> found(regions);
  // Each region is the index of the addresses whose region keys it holds, made by a
  // thread of its own from its entries in file order: the first entry of each address
  // takes its slot and decides; a later one for another hop is a conflict. A region
  // has more slots than entries: a free slot is always found.
  auto insert = [&](size_t r, uint32_t place, uint64_t hash, uint64_t slot, TSeen& seen) {
    const uint64_t start = region_start_[r];
    const uint64_t end = region_start_[r + 1];
    const uint32_t tag = slot_tag(hash);
    while (true) {
      const uint32_t held = index_[slot];
      if (held == 0) {
        index_[slot] = tag | (place + 1);
        seen.classes |= 1u << class_at(place);
        if (!wide_) {
          seen.any |= keys_[place];
          seen.all &= keys_[place];
        }
        return;
      }
      const uint32_t first = (held & place_mask_) - 1;
      if ((held & ~place_mask_) == tag && same(first, place)) {
        if (regions > 1) {
          std::atomic_ref<uint64_t>(loses_[place >> 6])
              .fetch_or(uint64_t{1} << (place & 63), std::memory_order_relaxed);
        } else {
          loses_[place >> 6] |= uint64_t{1} << (place & 63);
        }
        const size_t kept_line = line_index(first);
        const size_t later_line = line_index(place);
        if (lines_[kept_line].hop != lines_[later_line].hop) {
          found[r].push_back(TConflictPlaces{place, static_cast<uint32_t>(kept_line),
                                             static_cast<uint32_t>(later_line),
                                             wide_ ? 0 : keys_[place]});
        }
        return;
      }
      if (++slot == end) slot = start;
    }
  };
  // One thread: the slots of the next AHEAD entries are asked for ahead of their use, so
  // that the waits overlap.
  auto make_whole = [&] {
    std::memset(index_, 0, index_bytes);
    TSeen seen;
    for (const TSpan& span : spans_) {
      for (uint32_t place = span.begin; place < span.end; ++place) {
        if (place + AHEAD < span.end) prefetch(&index_[home_slot(hash_at(place + AHEAD), 0)]);
        const uint64_t hash = hash_at(place);
        insert(0, place, hash, home_slot(hash, 0), seen);
      }
    }
    seen_in[0] = seen;
  };
  // Several: each thread makes its region from the entries marked with it, found eight
  // marks at a time.
  auto make_region = [&](size_t r) {
    std::memset(index_ + region_start_[r], 0,
                (region_start_[r + 1] - region_start_[r]) * sizeof(uint32_t));
    TSeen seen;
    // The entries found are queued AHEAD deep, each slot asked for when it is queued.
    uint32_t queued_place[AHEAD];
    uint64_t queued_hash[AHEAD];
    uint64_t queued_slot[AHEAD];
    uint32_t queued = 0;  // entries queued so far; the oldest is at queued % AHEAD
    auto take = [&](uint32_t place) {
      const uint64_t hash = hash_at(place);
      const uint64_t slot = home_slot(hash, static_cast<unsigned>(r));
      prefetch(&index_[slot]);
      const uint32_t at = queued % AHEAD;
      if (queued >= AHEAD) insert(r, queued_place[at], queued_hash[at], queued_slot[at], seen);
      queued_place[at] = place;
      queued_hash[at] = hash;
      queued_slot[at] = slot;
      ++queued;
    };
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    const uint64_t mine = ONES * r;
    for (const TSpan& span : spans_) {
      uint32_t place = span.begin;
      for (; place < span.end && (place % 8 != 0); ++place) {
        if (region_of_place[place] == r) take(place);
      }
      // Eight marks at a time where the first byte in memory is the lowest of a word.
      if constexpr (std::endian::native == std::endian::little) {
        for (; place + 8 <= span.end; place += 8) {
          uint64_t word;
          std::memcpy(&word, &region_of_place[place], 8);
          word ^= mine;
          // Every byte of 0 (a mark of this region) is flagged; flags above the lowest
          // may be false, so each is looked at again.
          uint64_t zero = (word - ONES) & ~word & HIGHS;
          while (zero) {
            const uint32_t at = place + static_cast<uint32_t>(std::countr_zero(zero) / 8);
            zero &= zero - 1;
            if (region_of_place[at] == r) take(at);
          }
        }
      }
      for (; place < span.end; ++place) {
        if (region_of_place[place] == r) take(place);
      }
    }
    // The entries still queued, oldest first.
    for (uint32_t i = queued > AHEAD ? queued - AHEAD : 0; i < queued; ++i) {
      const uint32_t at = i % AHEAD;
      insert(r, queued_place[at], queued_hash[at], queued_slot[at], seen);
    }
    seen_in[r] = seen;
  };
  if (regions > 1) {
    // The task beside is the last taken: by the thread that ends its region first.
    run_parallel(regions + (beside ? 1 : 0), [&](size_t task) {
      if (task < regions) {
        make_region(task);
      } else {
        beside();
      }
    });
  } else {
    make_whole();
    if (beside) beside();
  }
  uint64_t any = 0;
  uint64_t all = ~uint64_t{0};
  for (const TSeen& seen : seen_in) {
    classes_ |= seen.classes;
    any |= seen.any;
    all &= seen.all;
  }
  // The bits in which the deciding keys differ, and those that all of them share.
  varying_bits_ = any & ~all;
  common_bits_ = all;
  region_marks_.reset();
  marked_regions_ = 0;
  // In the order of the later entries, as one thread finds them: each region found its
  // own in that order, so the regions' lists are merged, the next of each list kept in
  // a heap.
  size_t total = 0;
  for (const std::vector<TConflictPlaces>& part : found) total += part.size();
  conflicts_.reserve(total);
  using THead = std::pair<uint32_t, uint32_t>;  // the later place, the region
  std::vector<THead> heads;
  std::vector<size_t> taken(regions, 0);
  for (uint32_t r = 0; r < regions; ++r) {
    if (!found[r].empty()) heads.emplace_back(found[r][0].later, r);
  }
  const auto later_first = std::greater<>();
  std::make_heap(heads.begin(), heads.end(), later_first);
  while (!heads.empty()) {
    std::pop_heap(heads.begin(), heads.end(), later_first);
    const uint32_t r = heads.back().second;
    conflicts_.push_back(found[r][taken[r]++]);
    if (taken[r] < found[r].size()) {
      heads.back().first = found[r][taken[r]].later;
      std::push_heap(heads.begin(), heads.end(), later_first);
    } else {
      heads.pop_back();
    }
  }
}

bool TRouteTable::find(const TPattern& address, TRule& rule) const {
  // The entries that can cover an address: each of zone, net and node either its own or
  // All, the point its own or 0. Of those present, the one of the lowest class decides,
  // and between two of one class the earlier in the file.
  auto choices = [](int32_t n, int32_t* out) {
    out[0] = n;
    if (n == ALL_NUMBER) return 1;
    out[1] = ALL_NUMBER;
    return 2;
  };
  int32_t zones[2], nets[2], nodes[2], points[2] = {0, 0};
  const int zn = choices(address.zone, zones);
  const int nn = choices(address.net, nets);
  const int fn = choices(address.node, nodes);
  int pn = 1;
  if (address.point != 0 && address.point != ALL_NUMBER) {
    points[0] = address.point;
    pn = 2;
  }
  bool found = false;
  int best_class = 0;
  uint32_t best_place = 0;
  for (int z = 0; z < zn; ++z) {
    for (int n = 0; n < nn; ++n) {
      for (int f = 0; f < fn; ++f) {
        for (int q = 0; q < pn; ++q) {
          const TPattern p{zones[z], nets[n], nodes[f], points[q], address.domain};
          const uint32_t place = first_entry(p);
          if (place == NONE) continue;
          const int c = deciding_class(p);
          if (!found || c < best_class || (c == best_class && place < best_place)) {
            found = true;
            best_class = c;
            best_place = place;
            rule = rule_at(place, p);
          }
        }
      }
    }
  }
  return found;
}

size_t TRouteTable::span_from(uint32_t place) const {
  auto it = std::upper_bound(spans_.begin(), spans_.end(), place,
                             [](uint32_t at, const TSpan& span) { return at < span.end; });
  return static_cast<size_t>(it - spans_.begin());
}

bool TRouteTable::rule_from(TRulePosition& at, uint32_t limit, TRule& rule) const {
  uint32_t looked = 0;
  for (int c = at.deciding_class; c < 8; ++c) {
    if (!(classes_ & (1u << c))) continue;
    const uint32_t first = c == at.deciding_class ? at.place : 0;
    for (size_t s = span_from(first); s < spans_.size(); ++s) {
      for (uint32_t place = std::max(first, spans_[s].begin); place < spans_[s].end; ++place) {
        if (++looked > limit) return false;
        if (class_at(place) == c && !loses(place)) {
          at = TRulePosition{c, place};
          rule = rule_at(place, pattern_at(place));
          return true;
        }
      }
    }
  }
  return false;
}

bool TRouteTable::rule_before(TRulePosition at, uint32_t limit, TRule& rule) const {
  uint32_t looked = 0;
  for (int c = std::min(at.deciding_class, 7); c >= 0; --c) {
    if (!(classes_ & (1u << c))) continue;
    const uint32_t end = c == at.deciding_class ? at.place : end_place_;
    for (size_t s = span_from(end) + 1; s-- > 0;) {
      if (s >= spans_.size() || spans_[s].begin >= end) continue;
      for (uint32_t place = std::min(end, spans_[s].end); place-- > spans_[s].begin;) {
        if (++looked > limit) return false;
        if (class_at(place) == c && !loses(place)) {
          rule = rule_at(place, pattern_at(place));
          return true;
        }
      }
    }
  }
  return false;
}

std::vector<TRouteTable::TRulePosition> TRouteTable::cut_order(size_t pieces,
                                                               bool at_new_hop) const {
  std::vector<TRulePosition> cuts;
  if (pieces < 2 || entries_ == 0) return cuts;
  // The order is one pass over all places for each class present: the cuts are spread
  // over the passes evenly.
  std::vector<int> present;
  for (int c = 0; c < 8; ++c) {
    if (classes_ & (1u << c)) present.push_back(c);
  }
  const uint64_t length = uint64_t{entries_} * present.size();
  // A cut looks this far for a place where a new statement begins anyway.
  const uint32_t LOOK = std::max<uint32_t>(4096, static_cast<uint32_t>(length / pieces / 4));
  TRulePosition last{0, 0};
  for (size_t k = 1; k < pieces; ++k) {
    const uint64_t at = length * k / pieces;
    // The place at offset at % entries_ among the places of the spans.
    uint64_t offset = at % entries_;
    uint32_t place = 0;
    for (const TSpan& span : spans_) {
      if (offset < span.end - span.begin) {
        place = span.begin + static_cast<uint32_t>(offset);
        break;
      }
      offset -= span.end - span.begin;
    }
    TRulePosition cut{present[static_cast<size_t>(at / entries_)], place};
    TRule rule;
    if (!rule_from(cut, LOOK, rule)) continue;
    if (at_new_hop) {
      TRule before;
      if (!rule_before(cut, LOOK, before)) continue;
      bool found = false;
      for (uint32_t step = 0; step < 64; ++step) {
        if (rule.hop != before.hop || rule.hop == DIRECT_HOP || before.hop == DIRECT_HOP) {
          found = true;
          break;
        }
        before = rule;
        TRulePosition next{cut.deciding_class, cut.place + 1};
        if (!rule_from(next, LOOK, rule)) break;
        cut = next;
      }
      if (!found) continue;
    }
    auto after = [](TRulePosition a, TRulePosition b) {
      return a.deciding_class != b.deciding_class ? a.deciding_class > b.deciding_class
                                                  : a.place > b.place;
    };
    if (!after(cut, last)) continue;
    cuts.push_back(cut);
    last = cut;
  }
  return cuts;
}

std::vector<uint32_t> TRouteTable::places_by_address() const {
  std::vector<uint32_t> places;
  places.reserve(entries_);
  for (const TSpan& span : spans_) {
    for (uint32_t place = span.begin; place < span.end; ++place) {
      if (!loses(place)) places.push_back(place);
    }
  }
  std::sort(places.begin(), places.end(), [this](uint32_t a, uint32_t b) {
    return wide_ ? pattern_less(wide_entries_[a], wide_entries_[b]) : keys_[a] < keys_[b];
  });
  return places;
}
namespace {

// Sorts unique keys, each with its line moved along (lines may be null), by their bytes from the
// one at shift down (a radix sort in place: each byte's buckets are counted, every key is swapped
// straight into its bucket, then each bucket is sorted by the next byte). Small runs are sorted by
// insertion. varying: the bits in which keys of the whole list differ; a byte without any orders
// nothing and is passed over without being counted.
void sort_keys(uint64_t* keys, uint32_t* lines, size_t n, int shift, uint64_t varying) {
  while (true) {
    while (shift > 0 && ((varying >> shift) & 0xFF) == 0) shift -= 8;
    if (n < 32) {
      for (size_t i = 1; i < n; ++i) {
        const uint64_t key = keys[i];
        const uint32_t line = lines ? lines[i] : 0;
        size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j) {
          keys[j] = keys[j - 1];
          if (lines) lines[j] = lines[j - 1];
        }
        keys[j] = key;
        if (lines) lines[j] = line;
      }
      return;
    }
    auto digit = [shift](uint64_t key) { return static_cast<size_t>((key >> shift) & 0xFF); };
    size_t end[256] = {};
    for (size_t i = 0; i < n; ++i) ++end[digit(keys[i])];
    // A byte that is the same in every key of the run orders nothing.
    if (end[digit(keys[0])] == n) {
      if (shift == 0 || (varying & ((uint64_t{1} << shift) - 1)) == 0) return;
      shift -= 8;
      continue;
    }
    size_t next[256];
    size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      next[b] = at;
      at += end[b];
      end[b] = at;
    }
    for (int b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        const size_t i = next[b];
        const size_t d = digit(keys[i]);
        if (d == static_cast<size_t>(b)) {
          ++next[b];
          continue;
        }
        std::swap(keys[i], keys[next[d]]);
        if (lines) std::swap(lines[i], lines[next[d]]);
        ++next[d];
      }
    }
    // The bytes below that differ in no key: the buckets are sorted.
    if (shift == 0 || (varying & ((uint64_t{1} << shift) - 1)) == 0) return;
    size_t start = 0;
    for (const size_t bucket_end : end) {
      if (bucket_end - start > 1) {
        sort_keys(keys + start, lines ? lines + start : nullptr, bucket_end - start, shift - 8,
                  varying);
      }
      start = bucket_end;
    }
    return;
  }
}

// Puts n numbers in place into buckets by digit (a number of bucket_count - 1 at most),
// in the buckets' order; end gets the end of each bucket.
template <class Digit>
void distribute(uint64_t* numbers, size_t n, size_t bucket_count, Digit digit,
                std::vector<size_t>& end) {
  end.assign(bucket_count, 0);
  std::vector<size_t> next(bucket_count);
  for (size_t i = 0; i < n; ++i) ++end[digit(numbers[i])];
  size_t at = 0;
  for (size_t b = 0; b < bucket_count; ++b) {
    next[b] = at;
    at += end[b];
    end[b] = at;
  }
  for (size_t b = 0; b < bucket_count; ++b) {
    while (next[b] < end[b]) {
      const size_t i = next[b];
      const size_t d = digit(numbers[i]);
      if (d == b) {
        ++next[b];
        continue;
      }
      std::swap(numbers[i], numbers[next[d]]);
      ++next[d];
    }
  }
}

// Sorts size numbers at in by their bits from bit from up to bit to, a digit of 8 bits at
// a time from the lowest, each pass moving them into its digit's order between in and
// out; returns which of the two holds them sorted.
uint64_t* sort_low_digits(uint64_t* in, uint64_t* out, size_t size, int from, int to) {
  if (size == 0 || to <= from) return in;
  // The counts of every digit, made in one pass over the numbers.
  const int digits = (to - from + 7) / 8;
  size_t counts[8][256] = {};
  for (size_t i = 0; i < size; ++i) {
    uint64_t number = in[i] >> from;
    for (int d = 0; d < digits; ++d) {
      ++counts[d][number & 0xFF];
      number >>= 8;
    }
  }
  for (int d = 0; d < digits; ++d) {
    const int shift = from + 8 * d;
    size_t* places = counts[d];
    // A digit that is the same in every number orders nothing.
    if (places[(in[0] >> shift) & 0xFF] == size) continue;
    size_t at = 0;
    for (size_t& place : counts[d]) {
      const size_t count = place;
      place = at;
      at += count;
    }
    for (size_t i = 0; i < size; ++i) out[places[(in[i] >> shift) & 0xFF]++] = in[i];
    std::swap(in, out);
  }
  return in;
}

// The numbers of buckets that sort a list of n: about 256 numbers to a bucket.
int top_bits_for(size_t n, int width) {
  return std::clamp(static_cast<int>(std::bit_width(n)) - 8, 1, std::min(16, width));
}

// Sorts unique numbers by their bits from bit from up to bit to (the bits above are 0;
// at most 64 of them). First, in place, by their highest bits into buckets of a few
// hundred numbers each; then each bucket, which stays in the processor's cache, by the
// bits below through a second list of a bucket's size. A bucket that is too large for
// that list, or when there is no memory for it, is sorted in place by its bytes.
// The second list may be lent (lent_size numbers at lent): it is then taken from the
// system only where that is too small for it.
void sort_by_digits(uint64_t* numbers, size_t n, int from, int to, uint64_t* lent = nullptr,
                    size_t lent_size = 0) {
  if (n < 2 || to <= from) return;
  const int top_bits = top_bits_for(n, to - from);
  const int top_shift = to - top_bits;
  const size_t buckets = size_t{1} << top_bits;
  std::vector<size_t> end;
  distribute(
      numbers, n, buckets,
      [&](uint64_t number) { return static_cast<size_t>((number >> top_shift) & (buckets - 1)); },
      end);
  if (top_shift <= from) return;
  size_t largest = 0;
  for (size_t b = 0, start = 0; b < buckets; start = end[b++]) {
    largest = std::max(largest, end[b] - start);
  }
  // The second list: a bucket's worth, as long as that is small beside the whole list.
  constexpr size_t MOST_SPARE = size_t{1} << 16;
  std::unique_ptr<uint64_t[]> own;
  uint64_t* spare = nullptr;
  const size_t spare_size = std::min(largest, std::max(MOST_SPARE, n / 16));
  if (lent && lent_size >= spare_size) {
    spare = lent;
  } else {
    try {
      own.reset(new uint64_t[spare_size]);
      spare = own.get();
    } catch (const std::bad_alloc&) {
      // Without it, every bucket is sorted in place.
    }
  }
  size_t start = 0;
  for (size_t b = 0; b < buckets; ++b) {
    uint64_t* bucket = numbers + start;
    const size_t size = end[b] - start;
    start = end[b];
    if (size < 2) continue;
    if (!spare || size > spare_size) {
      // In place, by the bytes from the one that holds the highest bit below the top
      // digit (the bits above it are equal within the bucket).
      sort_keys(bucket, nullptr, size, (top_shift - 1) / 8 * 8, ~uint64_t{0});
      continue;
    }
    const uint64_t* sorted = sort_low_digits(bucket, spare, size, from, top_shift);
    if (sorted != bucket) std::memcpy(bucket, sorted, size * sizeof(uint64_t));
  }
}

// The rules of a piece of the address order: a few thousand, a text of about 128 KiB.
constexpr size_t PIECE_RULES = 4096;

}  // namespace

bool TRouteTable::sorts_in_place() const {
  if (wide_) return false;
  TAddressOrder order;
  plan_packing(order, varying_bits_, common_bits_);
  return order.packed;
}

void TRouteTable::plan_packing(TAddressOrder& order, uint64_t varying, uint64_t common) const {
  const int line_bits = std::max(1, static_cast<int>(std::bit_width(lines_.size())));
  const int low = varying == 0 ? 0 : std::countr_zero(varying);
  const int width = varying == 0 ? 1 : 64 - std::countl_zero(varying) - low;
  // When those bits and the place of the line fit in 64 together, each key becomes one
  // number that holds both, and a single list is sorted: half the memory to move.
  order.packed = width + line_bits <= 64;
  order.line_bits = line_bits;
  order.low = low;
  order.width = width;
  order.span = (width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1)) << low;
  order.constant = common & ~order.span;
}

void TRouteTable::sort_narrow_by_address(TAddressOrder& order) {
  size_t kept = 0;
  size_t line = 0;
  order.lines.reserve(entries_);
  for (const TSpan& span : spans_) {
    for (uint32_t place = span.begin; place < span.end; ++place) {
      if (loses(place)) continue;
      while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
      keys_[kept++] = keys_[place];
      order.lines.push_back(static_cast<uint32_t>(line));
    }
  }
  order.mode_ = TAddressOrder::TMode::KEYS;
  uint64_t sorted_varying = 0;
  for (size_t i = 0; i < kept; ++i) sorted_varying |= keys_[i] ^ keys_[0];
  sort_keys(keys_, order.lines.data(), kept, 56, sorted_varying);
  for (size_t at = 0; at < kept; at += PIECE_RULES) {
    order.pieces_.emplace_back(at, std::min(kept, at + PIECE_RULES));
  }
}

void TRouteTable::order_in_ranges(TAddressOrder& order, unsigned threads, char* room,
                                  size_t room_size) {
  // Each thread's share of the lent room, for the second list of its sort.
  const size_t room_share = threads > 0 ? room_size / threads / sizeof(uint64_t) : 0;
  auto room_of = [&](size_t t) {
    return room ? reinterpret_cast<uint64_t*>(room) + t * room_share : nullptr;
  };
  const int to = order.line_bits + order.width;
  // Ranges of places within the spans: each thread's share of the entries, cut where
  // a span ends, so that the threads have about equal work.
  std::vector<TSpan> ranges;
  std::vector<size_t> first_range;  // of each thread's share, and the end
  for (const std::vector<TSpan>& share : split_places(threads)) {
    first_range.push_back(ranges.size());
    ranges.insert(ranges.end(), share.begin(), share.end());
  }
  first_range.push_back(ranges.size());
  const size_t count = ranges.size();
  std::vector<uint32_t> kept(count, 0);
  auto sort_range = [&](size_t r, size_t t) {
    // The deciding keys of the range packed at its front, then sorted there.
    const TSpan range = ranges[r];
    uint32_t at = range.begin;
    size_t line = line_index(range.begin);
    for (uint32_t place = range.begin; place < range.end; ++place) {
      if (loses(place)) continue;
      while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
      keys_[at++] = (((keys_[place] & order.span) >> order.low) << order.line_bits) | line;
    }
    kept[r] = at - range.begin;
    sort_by_digits(keys_ + range.begin, kept[r], order.line_bits, to, room_of(t), room_share);
  };
  auto sort_ranges = [&](size_t t) {
    for (size_t r = first_range[t]; r < first_range[t + 1]; ++r) sort_range(r, t);
  };
  if (threads > 1) {
    run_parallel(threads, sort_ranges);
  } else {
    for (size_t r = 0; r < count; ++r) sort_range(r, 0);
  }
  // The pieces: bounds taken from every range at even steps, sorted, every few of them.
  constexpr size_t STEP = PIECE_RULES / 8;
  std::vector<uint64_t> samples;
  for (size_t r = 0; r < count; ++r) {
    for (size_t i = STEP; i < kept[r]; i += STEP) samples.push_back(keys_[ranges[r].begin + i]);
  }
  std::sort(samples.begin(), samples.end());
  std::vector<uint64_t> bounds;
  for (size_t i = 8; i < samples.size(); i += 8) bounds.push_back(samples[i]);
  const size_t pieces = bounds.size() + 1;
  order.mode_ = TAddressOrder::TMode::RANGES;
  order.range_starts.resize(count);
  order.piece_starts.assign((pieces + 1) * count, 0);
  for (size_t r = 0; r < count; ++r) {
    order.range_starts[r] = ranges[r].begin;
    const uint64_t* first = keys_ + ranges[r].begin;
    const uint64_t* end = first + kept[r];
    for (size_t p = 0; p < pieces; ++p) {
      order.piece_starts[p * count + r] =
          p == 0 ? 0 : static_cast<uint32_t>(std::lower_bound(first, end, bounds[p - 1]) - first);
    }
    order.piece_starts[pieces * count + r] = kept[r];
  }
  for (size_t p = 0; p < pieces; ++p) order.pieces_.emplace_back(p, p + 1);
}

TRouteTable::TAddressOrder TRouteTable::order_by_address(char* room, size_t room_size) {
  TAddressOrder order;
  order.table_ = this;
  if (wide_) {
    order.mode_ = TAddressOrder::TMode::PLACES;
    order.places = places_by_address();
    for (size_t at = 0; at < order.places.size(); at += PIECE_RULES) {
      order.pieces_.emplace_back(at, std::min(order.places.size(), at + PIECE_RULES));
    }
    return order;
  }
  const unsigned threads = threading_.shares_for(entries_);
  if (classes_ == 0) return order;  // no entries
  plan_packing(order, varying_bits_, common_bits_);
  if (order.packed) {
    order_in_ranges(order, threads, room, room_size);
  } else {
    sort_narrow_by_address(order);
  }
  return order;
}

void TRouteTable::TAddressOrder::for_each_in_piece(
    size_t piece, const std::function<void(const TRule&)>& f,
    const std::function<uint64_t*(size_t)>& room) const {
  const TRouteTable& t = *table_;
  const auto [first, end] = pieces_[piece];
  const uint64_t line_mask = (uint64_t{1} << line_bits) - 1;
  auto unpack = [&](uint64_t number) {
    const TLine& line = t.lines_[static_cast<size_t>(number & line_mask)];
    const uint64_t key = (((number >> line_bits) << low) & span) | constant;
    f(TRule{pattern_of_key(key), line.hop, line.number});
  };
  switch (mode_) {
    case TMode::RANGES: {
      // The piece's part of each range, gathered and sorted: its addresses lie between
      // two bounds, so most of their digits are the same and are passed over.
      const size_t ranges = range_starts.size();
      size_t size = 0;
      for (size_t r = 0; r < ranges; ++r) {
        size += piece_starts[end * ranges + r] - piece_starts[first * ranges + r];
      }
      // The numbers, and the room to sort them in after them.
      uint64_t* const numbers = room(2 * size + 1);
      size_t at = 0;
      for (size_t r = 0; r < ranges; ++r) {
        const uint32_t from = piece_starts[first * ranges + r];
        const uint32_t to = piece_starts[end * ranges + r];
        std::memcpy(numbers + at, t.keys_ + range_starts[r] + from, (to - from) * sizeof(uint64_t));
        at += to - from;
      }
      const uint64_t* sorted =
          size > 1 ? sort_low_digits(numbers, numbers + size, size, line_bits, line_bits + width)
                   : numbers;
      for (size_t i = 0; i < size; ++i) unpack(sorted[i]);
      break;
    }
    case TMode::KEYS:
      for (size_t i = first; i < end; ++i) {
        const TLine& line = t.lines_[lines[i]];
        f(TRule{pattern_of_key(t.keys_[i]), line.hop, line.number});
      }
      break;
    case TMode::PLACES:
      for (size_t i = first; i < end; ++i) {
        const uint32_t place = places[i];
        f(t.rule_at(place, t.pattern_at(place)));
      }
      break;
  }
}

bool TRouteTable::domain_clash(TRule& first, TRule& second) const {
  if (!wide_) return false;
  const std::vector<uint32_t> places = places_by_address();
  for (size_t i = 1; i < places.size(); ++i) {
    const TPattern& a = wide_entries_[places[i - 1]];
    const TPattern& b = wide_entries_[places[i]];
    if (same_numbers(a, b) && a.domain != b.domain) {
      first = rule_at(places[i - 1], a);
      second = rule_at(places[i], b);
      return true;
    }
  }
  return false;
}
