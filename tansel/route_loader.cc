// SPDX-License-Identifier: MIT
// Route file loading with chain lines and the reverse links of "bidirlinks".
#include "route_loader.h"

#include "route_file.h"
#include "run_end.h"
#include "tansel.h"

namespace {

// Files the links and routings of a route file in the node store; the reading
// procedure calls it directly, with no virtual call per routing.
class TStoreSink {
 public:
  TStoreSink(TNodeStore& store, const TLinkRules& rules) : store_(store), rules_(rules) {}

  void on_link(const TAddress& link) { link_ = store_.find_node(link); }

  void on_pair(const TAddress&, const TAddress& routed, bool chain_first) {
    uint32_t node = store_.find_node(routed);
    store_.add_link(link_, node, true);
    if (chain_first) {
      // A chain line's first routed address becomes the link for the rest of the line;
      // this first pair gets no reverse link.
      link_ = node;
    } else if (rules_.bidir_links && !routed.is_wildcard()) {
      store_.add_link(node, link_, true);
    }
  }

 private:
  TNodeStore& store_;
  const TLinkRules& rules_;
  uint32_t link_ = NO_NODE;
};

TRouteSettings settings_for(const TAddress& main_aka) {
  TRouteSettings settings;
  settings.chain_lines = true;
  settings.context_after = &main_aka;
  settings.progress = TProgressStream::OUT;
  return settings;
}

}  // namespace

void load_route_file(TFileOpener& files, TNodeStore& store, const std::string& name,
                     const TAddress& main_aka, const TLinkRules& rules, TConsole& console) {
  TStoreSink sink(store, rules);
  if (!process_route_file(files, name, settings_for(main_aka), sink, console)) {
    throw TRunEnd{TANSEL_FILE_FAILED};
  }
}
