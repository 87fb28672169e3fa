// The preprocessor's main sequence and its statistics.
#include "tansel.h"

#include <new>
#include <stdexcept>

#include "config.h"
#include "output.h"
#include "run_end.h"
#include "tree.h"

namespace {

void write_statistic(std::ostream& out, const char* label, uint32_t value) {
  out << "\376       " << label << " : " << static_cast<int32_t>(value) << '\n';
}

int run(const std::vector<std::string>& args, TConsole& console, const char*& phase) {
  console.out << "\376 Route file preprocessor v1.0b4\n\376\n";
  TConfig config;
  config.link_rules.out = &console.out;
  TNodeStore store(config.link_rules);
  phase = "read_config";
  read_config(config_path(args), config, store, console);
  if (store.empty()) main_aka_missing(console);
  store.drop_load_indexes();
  use_points = false;
  console.out << "\376 Loaded : nodes " << static_cast<int32_t>(store.node_count) << ", links "
              << static_cast<int32_t>(store.link_count) << "\n\376\n";

  phase = "TTree::addItem";
  TTree tree(store);
  tree.build();
  bool files_ok = true;
  phase = "write_tree_file";
  if (!config.tree_file_name.empty()) {
    files_ok &= write_tree_file(store, config.tree_file_name, console);
  }
  phase = "T_node::add_link";
  reduce_tree(store, config.minimize);
  phase = "write_route_file";
  if (!config.write_file_name.empty()) {
    files_ok &= write_route_file(store, config.write_file_name, console);
  }

  uint32_t used_nodes = 0;
  for (uint32_t n = 0; n < store.size(); ++n) used_nodes += store[n].used ? 1 : 0;
  std::ostream& out = console.out;
  out << "\376\n\376 Work statistics\n";
  write_statistic(out, "max distance", static_cast<uint32_t>(tree.max_level) + 1);
  write_statistic(out, "dupe links  ", store.dupe_links);
  write_statistic(out, "used links  ", tree.used_links);
  write_statistic(out, "used nodes  ", used_nodes);
  write_statistic(out, "unused nodes", store.node_count - used_nodes);
  out.flush();
  // A file that could not be written is a failure, even though the run went on.
  return files_ok ? 0 : 2;
}

}  // namespace

int tansel_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  reset_address_state();
  TConsole console{out, err};
  const char* phase = "find_node";
  const char* failed_in = nullptr;
  try {
    return run(args, console, phase);
  } catch (const TRunEnd& end) {
    out.flush();
    return end.code;
  } catch (const TMemoryFailure& failure) {
    failed_in = failure.operation;
  } catch (const std::bad_alloc&) {
    failed_in = phase;
  } catch (const std::length_error&) {
    failed_in = phase;
  }
  out.flush();
  err << "\376 Error during memory allocation in " << failed_in << '\n';
  err.flush();
  return 200;
}
