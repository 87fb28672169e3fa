// SPDX-License-Identifier: MIT
// The preprocessor's main sequence and its statistics.
#include "tansel.h"

#include "config.h"
#include "console.h"
#include "memory_failure.h"
#include "output.h"
#include "run_end.h"
#include "tree.h"

namespace {

void write_statistic(std::ostream& out, const char* label, uint32_t value) {
  out << "\376       " << label << " : " << static_cast<int32_t>(value) << '\n';
}

// The steps in order. An allocation that fails outside the operations that name
// themselves is reported under the name of the step it happens in.
int run(const std::vector<std::string>& args, TConsole& console, TFileOpener& files) {
  console.out << "\376 Route file preprocessor v1.0b4\n\376\n";
  TConfig config;
  config.link_rules.console = &console;
  TNodeStore store(config.link_rules);
  read_config(files, config_path(args), config, store, console);
  if (store.empty()) main_aka_missing(console);
  store.drop_load_indexes();
  use_points = false;
  console.out << "\376 Loaded : nodes " << static_cast<int32_t>(store.node_count) << ", links "
              << static_cast<int32_t>(store.link_count) << "\n\376\n";

  TTree tree(store);
  run_operation("TTree::addItem", [&] { tree.build(); });
  bool files_ok = true;
  if (!config.tree_file_name.empty()) {
    files_ok &= run_operation("write_tree_file", [&] {
      return write_tree_file(store, files, config.tree_file_name, console);
    });
  }
  run_operation("T_node::add_link", [&] { reduce_tree(store, config.minimize); });
  if (!config.write_file_name.empty()) {
    files_ok &= run_operation("write_route_file", [&] {
      return write_route_file(store, files, config.write_file_name, console);
    });
  }

  uint32_t used_nodes = tree.used_nodes;
  std::ostream& out = console.out;
  out << "\376\n\376 Work statistics\n";
  write_statistic(out, "max distance", static_cast<uint32_t>(tree.max_level) + 1);
  write_statistic(out, "dupe links  ", store.dupe_links);
  write_statistic(out, "used links  ", tree.used_links);
  write_statistic(out, "used nodes  ", used_nodes);
  write_statistic(out, "unused nodes", store.node_count - used_nodes);
  out.flush();
  // A file that could not be written is a failure, even though the run went on.
  return files_ok ? TANSEL_OK : TANSEL_FILE_FAILED;
}

}  // namespace

int tansel_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               TFileOpener& files) {
  reset_address_state();
  TConsole console{out, err};
  try {
    // Until the tree is built, the run is reading its configuration.
    return run_operation("read_config", [&] { return run(args, console, files); });
  } catch (const TRunEnd& end) {
    out.flush();
    return end.code;
  } catch (const TMemoryFailure& failure) {
    console.error_line(TANSEL_OUT_OF_MEMORY_TEXT, failure.operation);
    return TANSEL_OUT_OF_MEMORY;
  }
}
