// SPDX-License-Identifier: MIT
// Reading a route file into entries, the first entry of each address, the conflicts and
// the two orders of the subcommands.
#include "route_table.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "route_file.h"
#include "text_file.h"

namespace {

// A number as a key part: All is 0, every other number one more than itself (a number
// that wrapped below 0 comes after all others).
uint32_t key_part(int32_t n) { return static_cast<uint32_t>(n) + 1u; }

}  // namespace

TPattern pattern_of(const TAddress& a) {
  return TPattern{a.zone, a.net, a.node, a.point, a.domain};
}

bool covers(const TPattern& entry, const TPattern& address) {
  auto part = [](int32_t e, int32_t a) { return e == ALL_NUMBER || e == a; };
  return entry.domain == address.domain && part(entry.zone, address.zone) &&
         part(entry.net, address.net) && part(entry.node, address.node) &&
         (entry.point == 0 || entry.point == ALL_NUMBER || entry.point == address.point);
}

int deciding_class(const TPattern& e) {
  const int all_parts = (e.zone == ALL_NUMBER) + (e.net == ALL_NUMBER) + (e.node == ALL_NUMBER);
  return 2 * all_parts + (e.point == 0 || e.point == ALL_NUMBER ? 1 : 0);
}

// Hands the links and routed addresses of each line to the table; the reading procedure
// calls it.
class TTableSink {
 public:
  explicit TTableSink(TRouteTable& table) : table_(table) {}
  void on_link(const TAddress& link) {
    skipped_.reset();
    chain_skip_ = false;
    skipped_pairs_ = false;
    if (link.is_wildcard()) {
      skipped_ = link;
      return;
    }
    own_line_ = is_aka(link);
    hop_ = own_line_ ? DIRECT_HOP : table_.hop_of(link);
  }
  void on_pair(const TAddress&, const TAddress& routed, bool chain_first) {
    if (skipped_) {
      skipped_pairs_ = true;
      return;
    }
    table_.add_entry(routed, hop_);
    // Under the own address a chain line's first entry goes direct and the entries after
    // it go to that address: every entry goes the way of the first.
    if (chain_first && own_line_) {
      if (routed.is_wildcard()) {
        skipped_ = routed;
        chain_skip_ = true;
      } else if (!is_aka(routed)) {
        hop_ = table_.hop_of(routed);
      }
    }
  }
  // The address with All whose line (or rest of a chain line) was left out, if the line
  // had addresses there.
  const TAddress* skipped() const { return skipped_pairs_ ? &*skipped_ : nullptr; }
  bool chain_skip() const { return chain_skip_; }

 private:
  bool is_aka(const TAddress& a) const {
    const TAddress* aka = table_.aka_;
    return aka && pattern_of(a) == pattern_of(*aka);
  }
  TRouteTable& table_;
  std::optional<TAddress> skipped_;
  bool chain_skip_ = false;
  bool skipped_pairs_ = false;
  bool own_line_ = false;
  uint32_t hop_ = DIRECT_HOP;
};

TRouteTable::TRouteTable(const TAddress* aka) : aka_(aka), domain_(aka ? aka->domain : NO_DOMAIN) {
  if (aka) own_key_ = key_of(pattern_of(*aka));
}

std::optional<uint64_t> TRouteTable::key_of(const TPattern& p) const {
  if (const uint64_t key = narrow_key(p.zone, p.net, p.node, p.point)) return key;
  const auto found = wide_places_.find({p.zone, p.net, p.node, p.point});
  if (found == wide_places_.end()) return std::nullopt;
  return uint64_t{found->second} << 16;
}

uint64_t TRouteTable::add_key(const TPattern& p) {
  if (const std::optional<uint64_t> key = key_of(p)) return *key;
  const auto place = static_cast<uint32_t>(wide_.size());
  wide_places_.emplace(std::array<int32_t, 4>{p.zone, p.net, p.node, p.point}, place);
  wide_.push_back(p);
  return uint64_t{place} << 16;
}

bool TRouteTable::address_less(uint64_t a, uint64_t b) const {
  if (!is_wide_key(a) && !is_wide_key(b)) return a < b;
  auto parts = [this](uint64_t key) {
    const TPattern p = pattern_at(key);
    return std::array<uint32_t, 4>{key_part(p.zone), key_part(p.net), key_part(p.node),
                                   key_part(p.point)};
  };
  return parts(a) < parts(b);
}

TOwn TRouteTable::own(const TPattern& a) const {
  if (!aka_ || a.domain != aka_->domain || a.zone != aka_->zone || a.net != aka_->net ||
      a.node != aka_->node) {
    return TOwn::NOT_OWN;
  }
  if (a.point == aka_->point) return TOwn::ADDRESS;
  return aka_->point == 0 ? TOwn::POINT : TOwn::NOT_OWN;
}

uint32_t TRouteTable::hop_of(const TAddress& link) {
  // The lines of one link mostly stand together.
  if (!links_.empty() && pattern_of(links_.back()) == pattern_of(link)) {
    return static_cast<uint32_t>(links_.size() - 1);
  }
  const uint64_t key = add_key(pattern_of(link));
  if (!link_index_.has_room()) {
    link_index_.resize(std::max<size_t>(16, link_index_.size() * 2),
                       [this](uint32_t hop) { return hash_mix(link_keys_[hop]); });
  }
  uint32_t& slot =
      link_index_.find(hash_mix(key), [&](uint32_t hop) { return link_keys_[hop] == key; });
  if (slot == TPlaceIndex::EMPTY) {
    link_index_.put(slot, static_cast<uint32_t>(links_.size()));
    links_.push_back(link);
    link_keys_.push_back(key);
  }
  return slot;
}

void TRouteTable::begin_run(size_t place, uint32_t hop) {
  runs_.push_back(TRun{static_cast<uint32_t>(place), line_, hop});
}

size_t TRouteTable::run_of(uint32_t place) const {
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), place,
                                      [](uint32_t p, const TRun& run) { return p < run.first; });
  return static_cast<size_t>(after - runs_.begin()) - 1;
}

TReadEnd TRouteTable::read(TByteSource& source, uint64_t size_hint) {
  // A file of megabytes takes the keys' blocks in huge pages from the first on (the
  // block array's), and room for a run every 64 bytes at once, so that a usual file's
  // runs are never copied as they grow; room never written costs no memory.
  if (size_hint >= BIG_BLOCK_ALIGN) keys_.expect_growth();
  try {
    runs_.reserve(size_hint / 64);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (aka_) set_addr_context(*aka_);
  TRouteSettings settings;
  settings.chain_lines = true;
  settings.context_after = aka_;
  TTableSink sink(*this);
  TTextLineReader reader(source, TControlBytes::STOP);
  std::string_view line;
  while (reader.next_line(line)) {
    ++line_;
    read_route_line(line, settings, sink);
    if (const TAddress* skipped = sink.skipped()) {
      skipped_.push_back(TSkipped{line_, *skipped, sink.chain_skip()});
    }
  }
  TReadEnd end;
  end.control_byte = reader.control_byte();
  end.control_line = line_ + 1;
  end.failed = source.failed();
  return end;
}

void TRouteTable::add_conflict(uint64_t key, size_t kept_run, size_t later_run) {
  const TRun& kept = runs_[kept_run];
  const TRun& later = runs_[later_run];
  if (kept.hop == later.hop) return;  // the same entry again
  conflicts_.push_back(TConflict{pattern_at(key), kept.line, kept.hop, later.line, later.hop});
}

void TRouteTable::add_nothing(uint64_t key, size_t kept_run, size_t later_run) {
  const TRun& kept = runs_[kept_run];
  const TRun& later = runs_[later_run];
  repeats_.push_back(TConflict{pattern_at(key), kept.line, kept.hop, later.line, later.hop});
}

size_t TRouteTable::add_net(uint64_t net) {
  if (!net_places_.has_room()) {
    net_places_.resize(std::max<size_t>(16, net_places_.size() * 2),
                       [this](uint32_t n) { return hash_mix(nets_[n].net); });
  }
  uint32_t& slot = net_places_.find(hash_mix(net), [&](uint32_t n) { return nets_[n].net == net; });
  if (slot == TPlaceIndex::EMPTY) {
    net_places_.put(slot, static_cast<uint32_t>(nets_.size()));
    nets_.push_back(TNetIndex{net, 0, {}});
  }
  return last_net_ = net_places_.place(slot);
}

const TRouteTable::TNetIndex* TRouteTable::net_index_at(uint64_t key) const {
  const uint64_t net = key >> 32;
  const uint32_t n =
      net_places_.find(hash_mix(net), [&](uint32_t at) { return nets_[at].net == net; });
  return n == TPlaceIndex::EMPTY ? nullptr : &nets_[n];
}

void TRouteTable::decide() {
  loses_.assign((keys_.size() + 63) / 64, 0);
  // Four fifths full at most: the slots of one probe mostly share a cache line, and while
  // the places leave a byte of a slot free, it holds eight bits of the key's hash, so that
  // a probe past another address seldom needs to look at its key.
  const unsigned tag_bits = keys_.size() < (uint32_t{1} << 24) - 1 ? 8 : 0;
  for (TNetIndex& net : nets_) net.first.make_empty(net.entries + net.entries / 4 + 1, tag_bits);
  size_t run = 0;  // the run of the entry at place
  for (uint32_t place = 0; place < keys_.size(); ++place) {
    while (run + 1 < runs_.size() && runs_[run + 1].first <= place) ++run;
    const uint64_t key = keys_[place];
    if (of_own_system(key)) {
      lose(place);
      if (runs_[run].hop != DIRECT_HOP) own_entries_.push_back(rule_at(key, run));
      continue;
    }
    TNetIndex& net = nets_[net_index_of(key)];
    uint32_t& first = net.first.find(hash_mix(key), [&](uint32_t at) { return keys_[at] == key; });
    if (first == TPlaceIndex::EMPTY) {
      net.first.put(first, place);
      classes_ |= 1u << class_of(key);
      continue;
    }
    lose(place);
    const size_t kept = run_of(net.first.place(first));
    if (runs_[kept].hop == runs_[run].hop) {
      add_nothing(key, kept, run);
    } else {
      add_conflict(key, kept, run);
    }
  }
}

void TRouteTable::sort_by_address() {
  // Every entry net by net, the nets in the order of their keys (which begin with the
  // zone and the net), each net's by the rest of their keys and then by their runs: the
  // first of an address is its first in the file. The keys of wide addresses hold no
  // numbers: a file that has any is sorted whole, in one net.
  const bool whole = !wide_.empty();
  std::vector<uint32_t> order(whole ? 0 : nets_.size());
  for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return nets_[a].net < nets_[b].net; });
  std::vector<uint32_t> next(nets_.size());  // where the next entry of each net goes
  uint32_t at = 0;
  for (const uint32_t n : order) {
    next[n] = at;
    at += nets_[n].entries;
    address_nets_.emplace_back(nets_[n].net, nets_[n].entries);
  }
  if (whole) address_nets_.emplace_back(0, static_cast<uint32_t>(keys_.size()));
  by_address_.resize(keys_.size());
  size_t run = 0;
  for (uint32_t place = 0; place < keys_.size(); ++place) {
    while (run + 1 < runs_.size() && runs_[run + 1].first <= place) ++run;
    const uint64_t key = keys_[place];
    const uint64_t low = whole ? place : key & UINT32_MAX;
    by_address_[whole ? place : next[net_index_of(key)]++] = low << 32 | run;
  }
  // Each net sorted, its first entry of each address kept, the others checked for
  // conflicts; what is kept moves to the front.
  std::vector<std::pair<uint32_t, size_t>> later;  // each conflict's run, and its number
  auto kept = by_address_.begin();
  auto from = by_address_.begin();
  for (auto& [net, count] : address_nets_) {
    const auto end = from + count;
    if (whole) {
      std::sort(from, end, [this](uint64_t a, uint64_t b) {
        const uint64_t x = keys_[a >> 32];
        const uint64_t y = keys_[b >> 32];
        return x != y ? address_less(x, y) : (a & UINT32_MAX) < (b & UINT32_MAX);
      });
    } else {
      std::sort(from, end);
    }
    const auto net_start = kept;
    for (auto entry = from; entry != end;) {
      const uint64_t key = sorted_key(net, *entry);
      const auto first = entry;
      const bool own = of_own_system(key);
      for (++entry; entry != end && sorted_key(net, *entry) == key; ++entry) {
        const size_t count_before = conflicts_.size();
        if (!own) add_conflict(key, *first & UINT32_MAX, *entry & UINT32_MAX);
        if (conflicts_.size() > count_before) later.emplace_back(*entry & UINT32_MAX, count_before);
      }
      if (!own) *kept++ = *first;
    }
    count = static_cast<uint32_t>(kept - net_start);
    from = end;
  }
  by_address_.resize(static_cast<size_t>(kept - by_address_.begin()));
  sorted_ = true;
  // The conflicts in the order of the later entries in the file: by their lines, and
  // within one line by where their addresses stand in it.
  std::vector<std::pair<uint32_t, size_t>> places;
  places.reserve(later.size());
  for (size_t i = 0; i < later.size(); ++i) {
    const auto [run_number, number] = later[i];
    const uint64_t key = *key_of(conflicts_[number].pattern);
    // The same address again in one line (they follow each other here) is its next place.
    uint32_t place = runs_[run_number].first;
    if (i > 0 && later[i - 1].first == run_number && keys_[places.back().first] == key) {
      place = places.back().first + 1;
    }
    while (keys_[place] != key) ++place;
    places.emplace_back(place, number);
  }
  std::sort(places.begin(), places.end());
  std::vector<TConflict> ordered;
  ordered.reserve(places.size());
  for (const auto& [place, number] : places) ordered.push_back(conflicts_[number]);
  conflicts_ = std::move(ordered);
}

std::optional<TRule> TRouteTable::find(const TPattern& address) const {
  if (address.domain != domain_ || own(address) != TOwn::NOT_OWN) return std::nullopt;
  // The entries that can cover an address: each of zone, net and node its own or All,
  // the point its own or 0. Of those there, the one of the lowest class decides, and of
  // one class the first in the file.
  auto choices = [](int32_t n) {
    return n == ALL_NUMBER ? std::vector<int32_t>{n} : std::vector<int32_t>{n, ALL_NUMBER};
  };
  const std::vector<int32_t> points = address.point == 0 || address.point == ALL_NUMBER
                                          ? std::vector<int32_t>{0}
                                          : std::vector<int32_t>{address.point, 0};
  std::optional<TRule> best;
  int best_class = 0;
  uint32_t best_place = 0;
  for (int32_t zone : choices(address.zone)) {
    for (int32_t net : choices(address.net)) {
      for (int32_t node : choices(address.node)) {
        for (int32_t point : points) {
          const TPattern entry{zone, net, node, point, domain_};
          const std::optional<uint64_t> key = key_of(entry);
          if (!key) continue;
          const TNetIndex* entries = net_index_at(*key);
          if (!entries) continue;
          const uint32_t place =
              entries->first.find(hash_mix(*key), [&](uint32_t at) { return keys_[at] == *key; });
          if (place == TPlaceIndex::EMPTY) continue;
          const int c = deciding_class(entry);
          if (!best || c < best_class || (c == best_class && place < best_place)) {
            best = rule_at(*key, run_of(place));
            best_class = c;
            best_place = place;
          }
        }
      }
    }
  }
  return best;
}
