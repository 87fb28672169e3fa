// SPDX-License-Identifier: MIT
// Fuzz target: rou on a route file and addresses cut from the input. The first byte says
// whether the own address 2:5020/50 is given (its lowest bit), the second how many
// addresses follow (up to 31), each as four bytes (zone, net, node, point); the rest is
// the route file. Besides not crashing: explain gives every address one line, and the
// first statement of the hpt and crashmail exports that matches each address, by the
// tosser's documented rule, sends it to the next hop that explain gives. A file with a
// control byte is refused by explain and export alike. On several threads, explain --all
// and the hpt export give what they give on one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../fuzz_input.h"
#include "memory_files.h"
#include "rou.h"
#include "rou_shares.h"
#include "tool_run.h"
#include "tosser_model.h"

namespace {

// The same run on one thread and on three gives the same bytes.
void check_threads_agree(std::vector<std::string> args, TFileOpener& files) {
  args.insert(args.begin() + 1, {"--threads", "1"});
  const TToolRun alone = run_tool(rou_small_shares, args, files);
  args[2] = "3";
  const TToolRun many = run_tool(rou_small_shares, args, files);
  check(alone.code == many.code && alone.out == many.out && alone.err == many.err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput input(data, size);
  const bool with_aka = input.byte() & 1;
  const int count = input.byte() % 32;
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    // Small numbers, so that the addresses meet the file's.
    const TModelAddress a{input.byte() % 8, 5020 + input.byte() % 8, input.byte(),
                          input.byte() % 4};
    addresses.push_back(model_address_text(a));
  }
  // The route file is held in memory: no run touches the disk.
  TMemoryFiles files;
  const std::string file = "fuzz.rou";
  files.files[file] = std::string(input.rest());
  std::vector<std::string> own;
  if (with_aka) own = {"--aka", "2:5020/50"};

  std::vector<std::string> args = {"explain"};
  args.insert(args.end(), own.begin(), own.end());
  args.push_back(file);
  args.insert(args.end(), addresses.begin(), addresses.end());
  if (addresses.empty()) {
    const TToolRun all = run_tool(rou_run, {"explain", "--all", file}, files);
    check(all.code == 0 || all.err.ends_with(": not a text route file\n"));
    check_threads_agree({"explain", "--all", file}, files);
    return 0;
  }
  const TToolRun explained = run_tool(rou_run, args, files);
  // A file with control bytes is refused, by every subcommand alike.
  if (explained.code == 2) {
    check(explained.err.ends_with(": not a text route file\n") && explained.out.empty());
    check(run_tool(rou_run, {"export", "--to", "json", file}, files).code == 2);
    return 0;
  }
  check(explained.code <= 1);
  const std::vector<std::optional<TModelAddress>> hops = explain_next_hops(explained.out);
  check(hops.size() == addresses.size());

  std::vector<std::string> hpt_args = {"export", "--to", "hpt", file};
  hpt_args.insert(hpt_args.end(), own.begin(), own.end());
  const TToolRun hpt = run_tool(rou_run, hpt_args, files);
  check(hpt.code == 0);
  check_threads_agree(hpt_args, files);
  std::optional<TToolRun> crashmail;
  if (with_aka) {
    crashmail =
        run_tool(rou_run, {"export", "--to", "crashmail", "--aka", "2:5020/50", file}, files);
    check(crashmail->code == 0);
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::optional<TModelAddress> address = parse_model_address(addresses[i]);
    check(address.has_value());
    check(hpt_next_hop(hpt.out, *address) == hops[i]);
    if (crashmail) check(crashmail_next_hop(crashmail->out, *address) == hops[i]);
  }
  return 0;
}
