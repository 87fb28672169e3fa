// SPDX-License-Identifier: MIT
// Reading a route file into entries, the decisions and the deciding order.
#include "route_table.h"

#include <cstring>
#include <string>

#include "route_file.h"

namespace {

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

bool same_pattern(const TPattern& a, const TPattern& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

bool same_numbers(const TPattern& a, const TPattern& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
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
  static bool same_address_with_point(const TAddress& a, const TAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
           a.domain == b.domain;
  }
  TRouteTable& table_;
  TAddress skipped_link_;
  bool skipped_pairs_ = false;
};

bool TRouteTable::fits_narrow(const TPattern& p) {
  auto fits = [](int32_t n) { return n >= -1 && n <= 0xFFFE; };
  return p.domain == NO_DOMAIN && fits(p.zone) && fits(p.net) && fits(p.node) && fits(p.point);
}

TRouteTable::TNarrowEntry TRouteTable::narrow(const TPattern& p, uint32_t place) {
  auto u = [](int32_t n) { return static_cast<uint32_t>(n + 1); };
  return TNarrowEntry{u(p.node) << 16 | u(p.point), u(p.zone) << 16 | u(p.net), place};
}

void TRouteTable::widen() {
  wide_entries_.reserve(entries_.capacity() / 2 + 1);
  for (const TNarrowEntry& e : entries_) wide_entries_.push_back(TWideEntry{e.pattern(), e.place});
  std::vector<TNarrowEntry>().swap(entries_);
  wide_ = true;
}

void TRouteTable::add_entry(const TPattern& pattern) {
  const uint32_t place = static_cast<uint32_t>(rule_count());
  if (place == PLACE) throw std::bad_alloc();
  if (!line_open_) {
    lines_.push_back(TLine{place, line_number_, line_hop_});
    line_open_ = true;
  }
  if (!wide_ && !fits_narrow(pattern)) widen();
  if (wide_) {
    wide_entries_.push_back(TWideEntry{pattern, place});
  } else {
    entries_.push_back(narrow(pattern, place));
  }
}

void TRouteTable::read(TByteSource& source, uint64_t file_size, const std::string& name,
                       TConsole& console) {
  // Every routed address takes two bytes of the file at least: room for that many is
  // asked for at once, and memory that is never written costs nothing. When the system
  // will not give that much, the table grows as it goes.
  if (file_size > 0) {
    try {
      entries_.reserve(static_cast<size_t>(std::min<uint64_t>(file_size / 2 + 1, PLACE)));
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
}

template <class Entry>
void TRouteTable::decide_in(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if constexpr (std::is_same_v<Entry, TNarrowEntry>) {
      if (a.key() != b.key()) return a.key() < b.key();
    } else {
      if (!same_pattern(a.p, b.p)) return pattern_less(a.p, b.p);
    }
    return a.place < b.place;
  });
  // The first entry of each address decides; a later one for another hop is a conflict.
  size_t first = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    const Entry& head = entries[first];
    bool same;
    if constexpr (std::is_same_v<Entry, TNarrowEntry>) {
      same = entry.key() == head.key();
    } else {
      same = same_pattern(entry.p, head.p);
    }
    if (!same) {
      first = i;
      continue;
    }
    const TLine& kept = line_of(head.place & PLACE);
    const TLine& later = line_of(entry.place);
    if (kept.hop != later.hop) {
      conflicts_.push_back(
          TConflict{entry.pattern(), kept.number, kept.hop, later.number, later.hop});
    }
    entry.place |= LOSES;
  }
  std::stable_sort(conflicts_.begin(), conflicts_.end(),
                   [](const TConflict& a, const TConflict& b) { return a.line < b.line; });
}

void TRouteTable::decide() {
  if (wide_) {
    decide_in(wide_entries_);
  } else {
    decide_in(entries_);
  }
}

template <class Entry>
void TRouteTable::sort_for_export_in(std::vector<Entry>& entries) {
  // Entries that decide nothing go last; the others by class, then as in the file.
  auto rank = [](const Entry& e) { return (e.place & LOSES) ? 8 : deciding_class(e.pattern()); };
  std::sort(entries.begin(), entries.end(), [&rank](const Entry& a, const Entry& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb;
    return (a.place & PLACE) < (b.place & PLACE);
  });
}

void TRouteTable::sort_for_export() {
  if (wide_) {
    sort_for_export_in(wide_entries_);
  } else {
    sort_for_export_in(entries_);
  }
}

template <class Entry>
bool TRouteTable::find_in(const std::vector<Entry>& entries, const TPattern& address,
                          TRule& rule) const {
  // The entries that can cover an address: each of zone, net and node either its own or
  // All, the point its own or 0. Of those present, the one of the lowest class decides,
  // and between two of one class the earlier in the file.
  auto choices = [](int32_t n, int32_t* out) {
    out[0] = n;
    if (n == ALL_NUMBER) return 1;
    out[1] = ALL_NUMBER;
    return 2;
  };
  int32_t zones[2], nets[2], nodes[2], points[2];
  const int zn = choices(address.zone, zones);
  const int nn = choices(address.net, nets);
  const int fn = choices(address.node, nodes);
  int pn = 1;
  points[0] = 0;
  if (address.point != 0 && address.point != ALL_NUMBER) {
    points[0] = address.point;
    points[1] = 0;
    pn = 2;
  }
  bool found = false;
  int best_class = 0;
  uint32_t best_place = 0;
  for (int z = 0; z < zn; ++z) {
    for (int n = 0; n < nn; ++n) {
      for (int f = 0; f < fn; ++f) {
        for (int q = 0; q < pn; ++q) {
          TPattern p{zones[z], nets[n], nodes[f], points[q], address.domain};
          auto it = entries.end();
          if constexpr (std::is_same_v<Entry, TNarrowEntry>) {
            if (!fits_narrow(p)) continue;
            const uint64_t key = narrow(p, 0).key();
            it = std::lower_bound(entries.begin(), entries.end(), key,
                                  [](const Entry& e, uint64_t k) { return e.key() < k; });
            if (it == entries.end() || it->key() != key) continue;
          } else {
            it = std::lower_bound(
                entries.begin(), entries.end(), p,
                [](const Entry& e, const TPattern& k) { return pattern_less(e.p, k); });
            if (it == entries.end() || !same_pattern(it->p, p)) continue;
          }
          const int c = deciding_class(p);
          const uint32_t place = it->place & PLACE;
          if (!found || c < best_class || (c == best_class && place < best_place)) {
            found = true;
            best_class = c;
            best_place = place;
            const TLine& line = line_of(place);
            rule = TRule{p, line.hop, line.number};
          }
        }
      }
    }
  }
  return found;
}

bool TRouteTable::find(const TPattern& address, TRule& rule) const {
  return wide_ ? find_in(wide_entries_, address, rule) : find_in(entries_, address, rule);
}

bool TRouteTable::domain_clash(TRule& first, TRule& second) const {
  if (!wide_) return false;
  const TWideEntry* last = nullptr;
  for (const TWideEntry& e : wide_entries_) {
    if (e.place & LOSES) continue;
    if (last && same_numbers(last->p, e.p) && last->p.domain != e.p.domain) {
      const TLine& a = line_of(last->place);
      const TLine& b = line_of(e.place);
      first = TRule{last->p, a.hop, a.number};
      second = TRule{e.p, b.hop, b.number};
      return true;
    }
    last = &e;
  }
  return false;
}
