// SPDX-License-Identifier: MIT
// Fuzz target: rou on a route file and addresses cut from the input. The first byte says
// whether the own address 2:5020/50 is given (its lowest bit), the second how many
// addresses follow (up to 31), each as four bytes (zone, net, node, point); the rest is
// the route file. Besides not crashing: explain gives every address one line, and every
// tosser format's export, read by that tosser's documented rule, sends each address to
// the next hop that explain gives (the own address is the tosser's own, never routed),
// but the addresses of the entries that rou says the format cannot say. A file with a
// control byte is refused by explain and export alike; explain --all lists as many
// addresses as the JSON document has rules.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../fuzz_input.h"
#include "memory_files.h"
#include "rou.h"
#include "tool_run.h"
#include "tosser_model.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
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
    std::vector<std::string> all_args = {"explain", "--all", file};
    all_args.insert(all_args.end(), own.begin(), own.end());
    const TToolRun all = run_tool(rou_run, all_args, files);
    check(all.code == 0 || all.err.ends_with(": not a text route file\n"));
    if (all.code != 0) return 0;
    std::vector<std::string> json_args = {"export", "--to", "json", file};
    json_args.insert(json_args.end(), own.begin(), own.end());
    const TToolRun json = run_tool(rou_run, json_args, files);
    check(json.code == 0 && json.err == all.err);
    check(count_of(all.out, "\n") ==
          count_of(json.out, "{\"pattern\": ") - count_of(json.out, "\"kept_line\""));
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

  for (const std::string format :
       {"hpt", "crashmail", "sbbsecho", "fidogate", "squish", "enigma", "mystic"}) {
    if (format == "crashmail" && !with_aka) continue;  // it needs the own address
    std::vector<std::string> export_args = {"export", "--to", format, file};
    export_args.insert(export_args.end(), own.begin(), own.end());
    if (format == "enigma") export_args.insert(export_args.end(), {"--network", "fuzznet"});
    const TToolRun exported = run_tool(rou_run, export_args, files);
    check(exported.code == 0);
    const std::vector<TModelAddress> unsaid = unsaid_entries(exported.err);
    for (size_t i = 0; i < addresses.size(); ++i) {
      const std::optional<TModelAddress> address = parse_model_address(addresses[i]);
      check(address.has_value());
      if (with_aka && *address == TModelAddress{2, 5020, 50, 0}) continue;
      if (std::any_of(unsaid.begin(), unsaid.end(),
                      [&](const TModelAddress& e) { return model_covers(e, *address); })) {
        continue;
      }
      check(model_of_format(format)(exported.out, *address) == hops[i]);
    }
  }
  return 0;
}
