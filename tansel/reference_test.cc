// SPDX-License-Identifier: MIT
// Whole runs compared with a naive model of the preprocessor on many random inputs: the
// model walks lists and the whole store where the tool uses indexes, and recurses where
// the tool loops, so any difference in order or result shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "addr_context_guard.h"
#include "route_file.h"
#include "scratch_dir.h"
#include "tansel.h"
#include "tool_run.h"

namespace {

// Nodes refer to each other by their index in TModel's nodes, so growing that vector breaks no
// reference. A node's links come from loading and are emptied when expand walks them; down is
// filled from the finished tree, and rebuild turns it back into links for the route file. An aka
// of -1 means no alias.
struct TRNode {
  TAddress address;
  bool used = false;
  bool nothub = false;
  int aka = -1;
  int distance = 255;
  std::vector<int> links;
  std::vector<int> down;
};

class TModel : public TRouteSink {
 public:
  std::vector<TRNode> nodes;
  TAddress main_aka;
  bool configured = false, bidir = false, strict = false, minimize = true;
  std::string write_name, tree_name;
  uint32_t link_count = 0, dupes = 0;
  std::string out;
  std::vector<std::pair<int, int>> tree;
  int max_level = 0;
  int link_ = -1;

  // Adds the address when the linear search finds none, so an index is the order of first mention.
  // That order decides which node is the root (index 0) and the order of both lists in the route
  // file.
  int find(const TAddress& a) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (same_address(nodes[i].address, a)) return static_cast<int>(i);
    }
    nodes.push_back(TRNode{});
    nodes.back().address = a;
    return static_cast<int>(nodes.size() - 1);
  }
  bool has(int n, int t) { return std::ranges::find(nodes[n].links, t) != nodes[n].links.end(); }
  // The order of the checks decides what is counted. A strict link from a route file to the root
  // is only checked against the root's list, never added or counted as a dupe, and a nothub node
  // drops its links before the dupe test.
  void add_link(int l, int r, bool file) {
    if (l == 0 && nodes[r].address.is_wildcard()) return;
    if (l == 0 && file && strict) {
      if (!has(0, r))
        out += "  Link with " + nodes[r].address.to_text() + " not defined in tansel.cfg\n";
      return;
    }
    if (nodes[l].nothub) return;
    if (has(l, r)) {
      ++dupes;
      return;
    }
    nodes[l].links.push_back(r);
    ++link_count;
  }
  void on_link(const TAddress& a) override { link_ = find(a); }
  void on_pair(const TAddress&, const TAddress& routed, bool chain_first) override {
    int r = find(routed);
    add_link(link_, r, true);
    // For link 12 with the pairs 13 (chain_first) and 14, this stores 12 to 13 and then 13 to 14.
    // Under bidir only the second pair also gets its reverse, 14 to 13.
    if (chain_first) {
      link_ = r;
    } else if (bidir && !routed.is_wildcard()) {
      add_link(r, link_, true);
    }
  }

  void config(const std::string& text, const std::map<std::string, std::string>& files) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string key;
      std::vector<std::string> args;
      words >> key;
      for (std::string w; words >> w;) args.push_back(w);
      if (key == "mainaka") {
        main_aka.parse(args[0]);
        set_addr_context(main_aka);
        find(main_aka);
        configured = true;
      } else if (key == "links" || key == "nothub") {
        for (const std::string& w : args) {
          TAddress a;
          a.parse(w);
          // Each address becomes the context for the next word on the line, so a short form
          // follows its neighbour; the context goes back to the main address after the last word.
          set_addr_context(a);
          int n = find(a);
          if (key == "links") {
            add_link(0, n, false);
          } else {
            nodes[n].nothub = true;
          }
        }
        set_addr_context(main_aka);
      } else if (key == "aka") {
        TAddress s, d;
        s.parse(args[0]);
        set_addr_context(s);
        // Parsed only after the context has moved to s, so a short alias target is completed from
        // the source address and not from the main one.
        d.parse(args[1]);
        int sn = find(s);
        int dn = find(d);
        nodes[sn].aka = dn;
        set_addr_context(main_aka);
      } else if (key == "readfile") {
        out += "\376 Reading file " + args[0] + "\n";
        TMemorySource source(files.at(args[0]));
        TRouteSettings settings;
        settings.chain_lines = true;
        settings.context_after = &main_aka;
        // Line parsing is not modelled: process_route_lines calls back into on_link and on_pair,
        // where the model's own work starts. The settings leave progress unset because the reading
        // line was already added to out by hand.
        process_route_lines(source, settings, *this);
      } else if (key == "writefile") {
        write_name = args[0];
      } else if (key == "treefile") {
        tree_name = args[0];
      } else if (key == "bidirlinks") {
        // Takes effect from this line on: route files read earlier in the configuration keep their
        // links without reverses. The other switches read during loading work the same way.
        bidir = true;
      } else if (key == "strictlinks") {
        strict = true;
      } else if (key == "nominimize") {
        minimize = false;
      }
    }
  }

  void add_item(int p, int c, int level) {
    tree.emplace_back(p, c);
    nodes[c].distance = level;
  }
  // Nodes are marked used as they are attached, so each one gets a single parent, the first to
  // reach it. max_level rises even when nothing is attached.
  void expand(int x, int level) {
    nodes[x].used = true;
    for (int n : nodes[x].links) {
      if (!nodes[n].used) {
        nodes[n].used = true;
        add_item(x, n, level);
      }
    }
    // Emptied so that a later expansion of the same node, in the second pass, attaches nothing
    // twice.
    nodes[x].links.clear();
    max_level = std::max(max_level, level);
    int a = nodes[x].aka;
    if (a >= 0 && !nodes[a].used) {
      add_item(x, a, level);
      // The alias is expanded here, ahead of the items waiting in the tree, and one level deeper
      // than its own distance.
      expand(a, level + 1);
    }
  }
  // Gathers all descendants of t in its own list. With t holding a and b, and a holding c, the
  // visit to a moves c to the end, giving a, b, c; c is then reached by the loop at the top.
  void flatten(int x, int t) {
    if (!nodes[x].down.empty() && x != t) {
      auto& to = nodes[t].down;
      to.insert(to.end(), nodes[x].down.begin(), nodes[x].down.end());
      nodes[x].down.clear();
    }
    // By index: at the top (x == t) the calls below append to the list walked here.
    for (size_t i = 0; i < nodes[x].down.size(); ++i) {  // NOLINT(modernize-loop-convert)
      flatten(nodes[x].down[i], t);
    }
  }
  void rebuild(int x) {
    nodes[x].links.clear();
    for (int n : nodes[x].down) {
      if (nodes[n].address.is_wildcard()) nodes[x].links.push_back(n);
    }
    // Marks the end of the wildcard entries, since plain nodes are appended to the same list
    // below. With minimize, the children 2:5020/1, 2:5020/All and 2:5021/3 become 2:5020/All and
    // 2:5021/3.
    size_t wild = nodes[x].links.size();
    for (int n : nodes[x].down) {
      const TAddress& a = nodes[n].address;
      if (a.is_wildcard()) continue;
      bool covered = false;
      for (size_t i = 0; i < wild && minimize; ++i) {
        const TAddress& w = nodes[nodes[x].links[i]].address;
        covered = covered || (w.zone == a.zone && w.net == a.net);
      }
      if (!covered) nodes[x].links.push_back(n);
    }
    nodes[x].down.clear();
  }
  std::string addr(int n) { return nodes[n].address.to_text(); }
  void draw(std::string& f, int n, std::string indent, bool last, int depth) {
    if (depth != 0) {
      f += indent + (last ? "\xD4\xCD " : "\xC6\xCD ");
      indent += last ? "   " : "\xB3  ";
    }
    f += addr(n);
    if (depth != 0) f += " (" + std::to_string(depth) + ")";
    f += "\r\n";
    for (size_t i = 0; i < nodes[n].down.size(); ++i) {
      draw(f, nodes[n].down[i], indent, i + 1 == nodes[n].down.size(), depth + 1);
    }
  }

  // Runs the model; returns standard output and fills the two files.
  std::string run(const std::string& cfg, const std::map<std::string, std::string>& files,
                  std::string& route_file, std::string& tree_file) {
    out = "\376 Route file preprocessor v1.0b4\n\376\n";
    config(cfg, files);
    use_points = false;
    out += "\376 Loaded : nodes " + std::to_string(nodes.size()) + ", links " +
           std::to_string(link_count) + "\n\376\n";
    // The root is attached to itself to start the walk. It counts as a used link, so a
    // configuration without links still reports 1, and the loop that fills down starts at 1 to
    // keep the root from becoming its own child.
    add_item(0, 0, 0);
    // The tree is the queue of the walk: expanding an item appends items, so both loops
    // go by index.
    for (size_t i = 0; i < tree.size(); ++i) {  // NOLINT(modernize-loop-convert)
      expand(tree[i].second, nodes[tree[i].second].distance + 1);
    }
    for (size_t i = 0; i < tree.size(); ++i) {  // NOLINT(modernize-loop-convert)
      int p = tree[i].second;
      int level = nodes[p].distance + 1;
      const TAddress& a = nodes[p].address;
      if (!a.is_wildcard()) {
        expand(p, level);
      } else {
        for (size_t s = 0; s < nodes.size(); ++s) {
          const TAddress& b = nodes[s].address;
          // The whole store is scanned in index order. A wildcard whose node part is not
          // ALL_NUMBER matches nothing and pulls in no nodes.
          if (b.zone == a.zone && a.node == ALL_NUMBER && b.net == a.net) {
            if (!nodes[s].used) add_item(p, static_cast<int>(s), level);
            // The level is not raised between the two calls: for a wildcard at distance 1, both
            // the node pulled in and the nodes it links to get distance 2.
            expand(static_cast<int>(s), level);
          }
        }
      }
    }
    for (size_t i = 1; i < tree.size(); ++i) nodes[tree[i].first].down.push_back(tree[i].second);
    // Drawn before the flattening, which destroys the shape of the tree.
    if (!tree_name.empty()) draw(tree_file, 0, "   ", false, 0);
    for (int top : nodes[0].down) flatten(top, top);
    for (size_t n = 0; n < nodes.size(); ++n) rebuild(static_cast<int>(n));
    if (!write_name.empty()) {
      std::string& f = route_file;
      f = ";\r\n; preprocessed rou file\r\n;\r\n";
      for (size_t n = 0; n < nodes.size(); ++n) {
        // Starting at 5 makes the first link open a line, so a node without links writes nothing.
        // Seven links give a line of five and a line of two, both starting with the node's
        // address.
        int counter = 5;
        for (int e : nodes[n].links) {
          if (counter == 5) {
            f += "\r\n" + addr(static_cast<int>(n)) + "\t";
            counter = 0;
          }
          f += addr(e) + " ";
          ++counter;
        }
      }
      f += "\r\n;\r\n; unrouted nodes\r\n;";
      int counter = 5;
      for (size_t n = 0; n < nodes.size(); ++n) {
        if (nodes[n].used) continue;
        if (counter == 5) {
          f += "\r\n; ";
          counter = 0;
        }
        f += addr(static_cast<int>(n)) + " ";
        ++counter;
      }
      f += "\r\n";
    }
    int used = 0;
    for (const TRNode& n : nodes) used += n.used ? 1 : 0;
    auto stat = [&](const char* label, long long v) {
      out += std::string("\376       ") + label + " : " + std::to_string(v) + "\n";
    };
    out += "\376\n\376 Work statistics\n";
    // The root alone is expanded at level 1, so the smallest value printed is 2.
    stat("max distance", max_level + 1);
    stat("dupe links  ", dupes);
    stat("used links  ", static_cast<long long>(tree.size()));
    stat("used nodes  ", used);
    stat("unused nodes", static_cast<long long>(nodes.size()) - used);
    return out;
  }
};

// Random address texts over a small address space, in every short form.
std::string random_address(std::mt19937& rng) {
  // Gives 0 to n - 1; n must be positive. The small ranges below make repeated addresses, and so
  // dupes, shared nets and alias loops, likely.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string node = pick(8) == 0 ? "All" : std::to_string(1 + pick(6));
  std::string point = pick(4) == 0 ? (pick(3) == 0 ? ".All" : "." + std::to_string(pick(2))) : "";
  std::string net = pick(10) == 0 ? "All" : std::to_string(1 + pick(3));
  switch (pick(6)) {
    case 0:
      return std::to_string(1 + pick(2)) + ":" + net + "/" + node + point;
    case 1:
      return net + "/" + node + point;
    case 2:
      return node + point;
    case 3:
      return "." + std::to_string(pick(2));
    case 4:
      return pick(2) ? "-1" : "All";
    default:
      return "2:" + std::to_string(1 + pick(3)) + "/" + node + point;
  }
}

// Both bounds are included and max_words must not be below min_words. Equal bounds, as for aka,
// give exactly that many words.
std::string random_line(std::mt19937& rng, int min_words, int max_words) {
  std::string line;
  int words =
      min_words + static_cast<int>(rng() % static_cast<unsigned>(max_words - min_words + 1));
  for (int i = 0; i < words; ++i) line += (i ? " " : "") + random_address(rng);
  return line;
}

TEST(Reference, RandomRunsMatchTheNaiveModel) {
  // One generator serves all rounds, so adding or removing a single draw changes every input after
  // it.
  std::mt19937 rng(20261223);
  for (int round = 0; round < 800; ++round) {
    SCOPED_TRACE(round);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string cfg = "mainaka 2:" + std::to_string(1 + pick(3)) + "/" +
                      std::to_string(1 + pick(6)) + (pick(3) == 0 ? ".1" : "") + "\n";
    // Repeated entries raise the odds: links and readfile each come up in 2 of 9 picks. The same
    // route file can be read twice in one run, which exercises the dupe count.
    std::vector<std::string> kinds = {"links",      "links",      "nothub",
                                      "aka",        "bidirlinks", "strictlinks",
                                      "nominimize", "readfile",   "readfile"};
    int lines = 2 + pick(8);
    for (int i = 0; i < lines; ++i) {
      const std::string& k = kinds[static_cast<size_t>(pick(static_cast<int>(kinds.size())))];
      if (k == "links" || k == "nothub") {
        cfg += k + " " + random_line(rng, 1, 4) + "\n";
      } else if (k == "aka") {
        cfg += "aka " + random_line(rng, 2, 2) + "\n";
      } else if (k == "readfile") {
        cfg += "readfile r" + std::to_string(pick(2)) + ".rou\n";
      } else {
        cfg += k + "\n";
      }
    }
    cfg += "writefile out.rou\ntreefile out.tre\n";
    std::map<std::string, std::string> files;
    for (const char* name : {"r0.rou", "r1.rou"}) {
      std::string text;
      int route_lines = pick(12);
      for (int i = 0; i < route_lines; ++i) {
        text += (pick(5) == 0 ? ">" : "") + random_line(rng, 1, 6) + "\n";
      }
      files[name] = text;
    }

    TScratchDir dir;
    std::string real_cfg;
    {
      // The tool reads files by the names in the configuration: relative to its folder.
      std::istringstream lines_in(cfg);
      for (std::string l; std::getline(lines_in, l);) {
        for (const char* key : {"readfile ", "writefile ", "treefile "}) {
          // The key ends in a space, so the rest of the line is the bare file name. A rewritten
          // line still begins with its own key and cannot match another one.
          if (l.rfind(key, 0) == 0) l = key + dir.file(l.substr(std::string(key).size()));
        }
        real_cfg += l + "\n";
      }
    }
    dir.write("tansel.cfg", real_cfg);
    for (const auto& [name, text] : files) dir.write(name, text);
    TToolRun got = run_tool(tansel_run, {dir.file("tansel.cfg")});

    std::string want_route, want_tree;
    std::string want_out;
    {
      // The model moves the shared address context while it reads the configuration, so the
      // guard's scope covers just the model's run.
      TScopedAddrContext ctx;
      TModel model;
      want_out = model.run(cfg, files, want_route, want_tree);
    }
    // The model names files without the folder.
    std::string got_out = got.out;
    // The folder is cut out wherever it occurs, because the progress lines repeat the names given
    // in the configuration.
    for (size_t at; (at = got_out.find(dir.file(""))) != std::string::npos;) {
      got_out.erase(at, dir.file("").size());
    }
    // The exit code comes first, so a failed run shows its error text instead of a long difference
    // in output.
    ASSERT_EQ(0, got.code) << got.err;
    ASSERT_EQ(want_out, got_out) << cfg << files["r0.rou"] << "--\n" << files["r1.rou"];
    ASSERT_EQ(want_route, dir.read("out.rou")) << cfg;
    ASSERT_EQ(want_tree, dir.read("out.tre")) << cfg;
  }
}

}  // namespace
