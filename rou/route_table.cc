// SPDX-License-Identifier: MIT
// Reading a route file into entries, the index of each address's first entry, the
// conflicts and the orders of the subcommands.
#include "route_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "big_block.h"
#include "hash_index.h"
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
  wide_entries_.reserve(keys_.size() + 1);
  for (uint64_t key : keys_) wide_entries_.push_back(pattern_of_key(key));
  std::vector<uint64_t>().swap(keys_);
  wide_ = true;
}

void TRouteTable::add_entry_slowly(const TPattern& pattern) {
  if (count_ == MOST_ENTRIES) throw std::bad_alloc();
  if (!line_open_) {
    lines_.push_back(TLine{count_, line_number_, line_hop_});
    line_open_ = true;
  }
  if (!wide_ && !fits_narrow(pattern)) widen();
  if (wide_) {
    wide_entries_.push_back(pattern);
  } else {
    keys_.push_back(narrow_key(pattern));
  }
  ++count_;
}

bool TRouteTable::read(TByteSource& source, uint64_t file_size, const std::string& name,
                       TConsole& console, uint32_t& bad_line, unsigned char& bad_byte) {
  // Every routed address takes two bytes of the file at least: room for that many is
  // asked for at once, and memory that is never written costs nothing. When the system
  // will not give that much, the table grows as it goes.
  if (file_size > 0) {
    try {
      keys_.reserve(static_cast<size_t>(std::min<uint64_t>(file_size / 2 + 1, MOST_ENTRIES)));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  TRouteSettings settings;
  settings.chain_lines = true;
  settings.context_after = aka_;
  if (aka_) set_addr_context(*aka_);
  TTableSink sink(*this);
  TTextLineReader reader(source);
  std::string_view line;
  while (reader.next_line(line)) {
    ++line_number_;
    if (const char* bad = find_control_byte(line.data(), line.data() + line.size())) {
      bad_line = line_number_;
      bad_byte = static_cast<unsigned char>(*bad);
      return false;
    }
    sink.next_line();
    line_open_ = false;
    line_skipped_ = false;
    read_route_line(line, settings, sink);
    if (sink.skipped_with_pairs()) {
      console.error_line("rou: ", name, ":", line_number_, ": the link ",
                         sink.skipped_link().to_text(),
                         " holds All and is no next hop: line skipped");
    }
  }
  return true;
}

const TRouteTable::TLine& TRouteTable::line_of(uint32_t place) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), place,
                             [](uint32_t at, const TLine& line) { return at < line.first; });
  return *(it - 1);
}

uint32_t TRouteTable::first_entry(const TPattern& p) const {
  if (index_size_ == 0) return NONE;
  const uint64_t hash = hash_of(p);
  const uint32_t tag = slot_tag(hash);
  uint64_t slot = ((hash >> 32) * index_size_) >> 32;
  while (true) {
    const uint32_t held = index_[slot];
    if (held == 0) return NONE;
    if ((held & ~place_mask_) == tag && same_at((held & place_mask_) - 1, p)) {
      return (held & place_mask_) - 1;
    }
    if (++slot == index_size_) slot = 0;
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

}  // namespace

void TRouteTable::decide() {
  loses_.assign((count_ + 63) / 64, 0);
  // A quarter as many slots again as entries: probes stay short enough. While the places
  // leave the top byte of a slot free, it holds 8 bits of the hash, so that a probe past
  // another address's slot mostly needs no look at that entry.
  index_size_ = uint64_t{count_} + count_ / 4 + 1;
  // Its slots are probed all over: in huge pages where the system has them, the probes
  // miss the address cache less and the table takes a few page faults instead of one per
  // 4 KiB.
  const size_t index_bytes = index_size_ * sizeof(uint32_t);
  index_ = reinterpret_cast<uint32_t*>(allocate_block(index_bytes, true, index_block_));
  std::memset(index_, 0, index_bytes);
  place_mask_ = count_ < (uint32_t{1} << 24) - 1 ? (uint32_t{1} << 24) - 1 : UINT32_MAX;
  auto hash_at = [this](uint32_t place) {
    return wide_ ? hash_of(wide_entries_[place]) : hash_mix(keys_[place]);
  };
  auto slot_of = [this](uint64_t hash) { return ((hash >> 32) * index_size_) >> 32; };
  // The slots are all over memory: each is asked for some entries ahead of its use, so
  // that the waits overlap.
  constexpr uint32_t AHEAD = 16;
  size_t line = 0;
  for (uint32_t place = 0; place < count_; ++place) {
    if (place + AHEAD < count_) prefetch(&index_[slot_of(hash_at(place + AHEAD))]);
    // The first entry of each address decides; a later one for another hop is a
    // conflict.
    const uint64_t hash = hash_at(place);
    const uint32_t tag = slot_tag(hash);
    uint64_t slot = slot_of(hash);
    while (true) {
      const uint32_t held = index_[slot];
      if (held == 0) {
        index_[slot] = tag | (place + 1);
        classes_ |= 1u << class_at(place);
        break;
      }
      const uint32_t first = (held & place_mask_) - 1;
      if ((held & ~place_mask_) == tag &&
          (wide_ ? wide_entries_[first] == wide_entries_[place] : keys_[first] == keys_[place])) {
        loses_[place >> 6] |= uint64_t{1} << (place & 63);
        // The places rise: the line of this one is found by walking on from the last.
        while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
        if (line_of(first).hop != lines_[line].hop) {
          conflicts_.push_back(TConflictPlaces{first, place});
        }
        break;
      }
      if (++slot == index_size_) slot = 0;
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

std::vector<uint32_t> TRouteTable::places_by_address() const {
  std::vector<uint32_t> places;
  places.reserve(count_);
  for (uint32_t place = 0; place < count_; ++place) {
    if (!loses(place)) places.push_back(place);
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

// Sorts unique numbers by their bits from bit from up to bit to (the bits above are 0;
// at most 64 of them). First, in place, by their highest bits into buckets of a few
// hundred numbers each; then each bucket, which stays in the processor's cache, by the
// bits below, a digit of 8 bits at a time from the lowest, each pass moving the bucket
// into its digit's order in a second list of a bucket's size. A bucket that is too large
// for that list, or when there is no memory for it, is sorted in place by its bytes.
void sort_by_digits(uint64_t* numbers, size_t n, int from, int to) {
  if (n < 2 || to <= from) return;
  // About 256 numbers to a bucket.
  const int top_bits =
      std::clamp(static_cast<int>(std::bit_width(n)) - 8, 1, std::min(16, to - from));
  const int top_shift = to - top_bits;
  const size_t buckets = size_t{1} << top_bits;
  std::vector<size_t> end(buckets, 0);
  std::vector<size_t> next(buckets);
  auto top = [&](uint64_t number) {
    return static_cast<size_t>((number >> top_shift) & (buckets - 1));
  };
  for (size_t i = 0; i < n; ++i) ++end[top(numbers[i])];
  size_t at = 0;
  size_t largest = 0;
  for (size_t b = 0; b < buckets; ++b) {
    next[b] = at;
    largest = std::max(largest, end[b]);
    at += end[b];
    end[b] = at;
  }
  for (size_t b = 0; b < buckets; ++b) {
    while (next[b] < end[b]) {
      const size_t i = next[b];
      const size_t d = top(numbers[i]);
      if (d == b) {
        ++next[b];
        continue;
      }
      std::swap(numbers[i], numbers[next[d]]);
      ++next[d];
    }
  }
  if (top_shift <= from) return;
  // The second list: a bucket's worth, as long as that is small beside the whole list.
  constexpr size_t MOST_SPARE = size_t{1} << 16;
  std::unique_ptr<uint64_t[]> spare;
  const size_t spare_size = std::min(largest, std::max(MOST_SPARE, n / 16));
  try {
    spare.reset(new uint64_t[spare_size]);
  } catch (const std::bad_alloc&) {
    // Without it, every bucket is sorted in place.
  }
  const int low_bits = top_shift - from;
  const int passes = (low_bits + 7) / 8;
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
    uint64_t* in = bucket;
    uint64_t* out = spare.get();
    for (int pass = 0; pass < passes; ++pass) {
      const int shift = from + pass * 8;
      size_t places[257] = {};
      for (size_t i = 0; i < size; ++i) ++places[((in[i] >> shift) & 0xFF) + 1];
      // A digit that is the same in every number orders nothing.
      if (places[((in[0] >> shift) & 0xFF) + 1] == size) continue;
      for (int d = 1; d < 256; ++d) places[d] += places[d - 1];
      for (size_t i = 0; i < size; ++i) out[places[(in[i] >> shift) & 0xFF]++] = in[i];
      std::swap(in, out);
    }
    if (in != bucket) std::memcpy(bucket, in, size * sizeof(uint64_t));
  }
}

}  // namespace

TRouteTable::TNarrowOrder TRouteTable::sort_narrow_by_address() {
  TNarrowOrder order;
  // The bits in which the deciding keys differ: only those need sorting.
  uint64_t first_key = 0;
  uint64_t varying = 0;
  bool any = false;
  for (uint32_t place = 0; place < count_; ++place) {
    if (loses(place)) continue;
    if (!any) first_key = keys_[place];
    any = true;
    varying |= keys_[place] ^ first_key;
  }
  const int line_bits = std::max(1, static_cast<int>(std::bit_width(lines_.size())));
  const int low = varying == 0 ? 0 : std::countr_zero(varying);
  const int width = varying == 0 ? 1 : 64 - std::countl_zero(varying) - low;
  // When those bits and the place of the line fit in 64 together, each key becomes one
  // number that holds both, and a single list is sorted: half the memory to move.
  order.packed = width + line_bits <= 64;
  if (order.packed) {
    order.line_bits = line_bits;
    order.low = low;
    order.span = (width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1)) << low;
    order.constant = first_key & ~order.span;
  } else {
    order.lines.reserve(count_);
  }
  size_t kept = 0;
  size_t line = 0;
  for (uint32_t place = 0; place < count_; ++place) {
    if (loses(place)) continue;
    while (line + 1 < lines_.size() && lines_[line + 1].first <= place) ++line;
    if (order.packed) {
      keys_[kept++] = (((keys_[place] & order.span) >> low) << line_bits) | line;
    } else {
      keys_[kept++] = keys_[place];
      order.lines.push_back(static_cast<uint32_t>(line));
    }
  }
  keys_.resize(kept);
  count_ = 0;
  classes_ = 0;
  // Packed, the keys are sorted by the bits above the line's (they are unique).
  if (order.packed) {
    sort_by_digits(keys_.data(), kept, line_bits, line_bits + width);
    return order;
  }
  uint64_t sorted_varying = 0;
  for (const uint64_t key : keys_) sorted_varying |= key ^ keys_[0];
  sort_keys(keys_.data(), order.packed ? nullptr : order.lines.data(), kept, 56, sorted_varying);
  return order;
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
