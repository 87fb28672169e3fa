// SPDX-License-Identifier: MIT
// rou's crashmail export in the real tosser: a configuration holding the exported ROUTE
// lines, one netmail per address posted with crashwrite, tossed and routed by crashmail;
// the next hop of each is read from the outbound that crashmail writes and must be the
// one rou explain gives, for generated route files and for one made by varnholt and
// tansel from a real nodelist. And rou's reader of CrashMail's configuration against
// CrashMail's own. Skips, saying why, where the programs are absent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "crashmail_prefs.h"
#include "rou.h"
#include "route_gen.h"
#include "scratch_dir.h"
#include "tansel.h"
#include "tool_run.h"
#include "tosser_model.h"
#include "varnholt.h"

namespace fs = std::filesystem;

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program from PATH with its output thrown away; its exit code.
int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The subjects of the messages in a packet of type 2: after its 58-byte header, each
// packed message is its type (2), six 16-bit fields, a date of 20 bytes and then the
// NUL-ended names, subject and text.
std::vector<std::string> packet_subjects(const std::string& packet) {
  std::vector<std::string> subjects;
  size_t at = 58;
  auto text = [&packet, &at]() {
    const size_t end = packet.find('\0', at);
    if (end == std::string::npos) {
      at = packet.size();
      return std::string();
    }
    std::string s = packet.substr(at, end - at);
    at = end + 1;
    return s;
  };
  while (at + 34 <= packet.size() && packet[at] == 2 && packet[at + 1] == 0) {
    at += 34;
    text();  // to
    text();  // from
    subjects.push_back(text());
    text();  // the message text
  }
  return subjects;
}

long hex(const std::string& digits) { return std::strtol(digits.c_str(), nullptr, 16); }

// The next hop of every message in crashmail's outbound, by subject: out/NNNNFFFF.?ut for
// the own zone, out.ZZZ/ for another, NNNNFFFF.pnt/0000PPPP.?ut for a point.
std::map<std::string, TModelAddress> outbound_hops(const fs::path& root, long own_zone) {
  std::map<std::string, TModelAddress> hops;
  for (const fs::directory_entry& zone_dir : fs::directory_iterator(root)) {
    const std::string name = zone_dir.path().filename().string();
    if (!zone_dir.is_directory() || !name.starts_with("out")) continue;
    const long zone = name == "out" ? own_zone : hex(name.substr(4));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(zone_dir)) {
      const fs::path& path = entry.path();
      const std::string file = path.filename().string();
      if (!entry.is_regular_file() || file.size() != 12 || file.substr(10) != "ut") continue;
      TModelAddress hop{zone, 0, 0, 0};
      const std::string parent = path.parent_path().filename().string();
      if (parent.ends_with(".pnt")) {
        hop.net = hex(parent.substr(0, 4));
        hop.node = hex(parent.substr(4, 4));
        hop.point = hex(file.substr(0, 8));
      } else {
        hop.net = hex(file.substr(0, 4));
        hop.node = hex(file.substr(4, 4));
      }
      for (const std::string& subject : packet_subjects(read_file(path))) hops[subject] = hop;
    }
  }
  return hops;
}

// Exports the route file for crashmail, lets crashmail route one netmail per address and
// checks each next hop against explain's.
void check_in_crashmail(const std::string& route_file, const std::string& aka,
                        const std::vector<std::string>& addresses) {
  TScratchDir dir;
  const fs::path& root = dir.path();
  for (const char* folder : {"in", "out", "tmp", "pkt", "netmail"}) {
    fs::create_directory(root / folder);
  }

  const TToolRun routes = run_tool(rou_run, {"export", "--to", "crashmail", "--aka", aka,
                                             route_file, "-o", dir.file("routes.prefs")});
  ASSERT_EQ(0, routes.code) << routes.err;
  std::vector<std::string> args = {"explain", "--aka", aka, route_file};
  args.insert(args.end(), addresses.begin(), addresses.end());
  const TToolRun explained = run_tool(rou_run, args);
  ASSERT_LE(explained.code, 1) << explained.err;
  const auto expected = explain_next_hops(explained.out);
  ASSERT_EQ(addresses.size(), expected.size());

  std::string prefs;
  prefs += "SYSOP \"Sysop\"\n";
  prefs += "LOGFILE \"" + dir.file("log") + "\"\nLOGLEVEL 6\n";
  for (const auto& [key, folder] :
       {std::pair{"INBOUND", "in"}, std::pair{"OUTBOUND", "out"}, std::pair{"TEMPDIR", "tmp"},
        std::pair{"CREATEPKTDIR", "tmp"}, std::pair{"PACKETDIR", "out"}}) {
    prefs += std::string(key) + " \"" + dir.file(folder) + "\"\n";
  }
  prefs += "STATSFILE \"" + dir.file("stats") + "\"\nDUPEMODE IGNORE\n";
  prefs += "AKA " + aka + ".0\n";
  // Netmail to the own address is imported here, as on every system: it is not routed.
  prefs += "NETMAIL \"NETMAIL\" " + aka + ".0 MSG \"" + dir.file("netmail") + "\"\n";
  prefs += dir.read("routes.prefs");
  dir.write("crashmail.prefs", prefs);
  dir.write("text", "where does this go?\n");

  for (size_t i = 0; i < addresses.size(); ++i) {
    ASSERT_EQ(0, run_program({"crashwrite", "DIR", dir.file("pkt"), "FROMNAME", "Sysop", "FROMADDR",
                              aka, "TONAME", "Someone", "TOADDR", addresses[i], "SUBJECT",
                              "rou " + std::to_string(i), "TEXT", dir.file("text")}))
        << addresses[i];
  }
  ASSERT_EQ(0, run_program({"crashmail", "SETTINGS", dir.file("crashmail.prefs"), "TOSSDIR",
                            dir.file("pkt"), "NOSECURITY"}))
      << dir.read("log");
  const auto own = parse_model_address(aka);
  ASSERT_TRUE(own);
  const auto hops = outbound_hops(root, own->zone);
  int routed = 0;
  for (size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    auto it = hops.find("rou " + std::to_string(i));
    const std::optional<TModelAddress> got =
        it == hops.end() ? std::nullopt : std::optional<TModelAddress>(it->second);
    EXPECT_EQ(expected[i], got) << "explain: "
                                << (expected[i] ? model_address_text(*expected[i]) : "not routed")
                                << ", crashmail: "
                                << (got ? model_address_text(*got) : "nothing in the outbound");
    routed += got.has_value();
  }
  EXPECT_GT(routed, 0);
}

class RouInCrashmail : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"crashmail", "crashwrite"}) {
      if (!on_path(program)) {
        GTEST_SKIP() << program << " is not installed (Debian package crashmail)";
      }
    }
  }
};

TEST_F(RouInCrashmail, GeneratedRouteFiles) {
  for (uint32_t seed = 101; seed <= 103; ++seed) {
    SCOPED_TRACE(seed);
    TScratchDir dir;
    // The last file has entries for the own address and its points, which go nowhere
    // else: the own address is crashmail's own, its points get their mail themselves.
    TGenOptions options;
    options.all_wildcard = seed == 103;
    options.own_system = seed == 103;
    const TGeneratedRoutes routes = generate_routes(seed, 80, options);
    check_in_crashmail(dir.write("gen.rou", routes.file), routes.aka, routes.addresses);
  }
}

#ifdef ROU_SHARED_DATA
// varnholt writes the hub map of zone 2 from a real nodelist, tansel reduces it to its
// first thirty hubs as direct links: the route file, and the addresses to ask about,
// every routed address of tansel's file, a point of every third and the first hundred
// unrouted ones.
const fs::path REAL_NODELIST = fs::path(ROU_SHARED_DATA) / "nodelists" / "NODELIST.122";
const std::string REAL_AKA = "2:5020/50";

void make_real_routes(TScratchDir& dir, std::string& routes, std::vector<std::string>& addresses) {
  const std::string map = dir.file("hubs.rou");
  const TToolRun varnholt =
      run_tool(varnholt_run, {"-q", "-o" + map, REAL_NODELIST.string(), "2:*"});
  ASSERT_EQ(0, varnholt.code) << varnholt.err;
  std::vector<std::string> links;
  std::istringstream map_lines(dir.read("hubs.rou"));
  std::string line;
  while (links.size() < 30 && std::getline(map_lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    links.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  ASSERT_EQ(30u, links.size());
  routes = dir.file("routes.rou");
  std::string config = "mainaka " + REAL_AKA + "\nlinks";
  for (const std::string& link : links) config += " " + link;
  dir.write("tansel.cfg", config + "\nreadfile " + map + "\nwritefile " + routes + "\n");
  const TToolRun tansel = run_tool(tansel_run, {dir.file("tansel.cfg")});
  ASSERT_EQ(0, tansel.code) << tansel.err;

  // Every address in tansel's file, and a point of each routed one.
  int unrouted_left = 100;
  std::istringstream route_lines(dir.read("routes.rou"));
  while (std::getline(route_lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool unrouted = line.starts_with("; ") && line.find(':') != std::string::npos;
    if (line.empty() || (line[0] == ';' && !unrouted)) continue;
    std::istringstream words(unrouted ? line.substr(2) : line);
    std::string word;
    bool first = !unrouted;
    while (words >> word) {
      if (std::exchange(first, false) || word == REAL_AKA) continue;
      if (unrouted && unrouted_left-- <= 0) break;
      addresses.push_back(word);
      if (!unrouted && addresses.size() % 3 == 0) addresses.push_back(word + ".1");
    }
  }
  ASSERT_GE(addresses.size(), 50u);
}

TEST_F(RouInCrashmail, RouteFileOfTheRealPipeline) {
  if (!fs::exists(REAL_NODELIST)) GTEST_SKIP() << "no shared nodelist " << REAL_NODELIST;
  TScratchDir dir;
  std::string routes;
  std::vector<std::string> addresses;
  make_real_routes(dir, routes, addresses);
  if (HasFatalFailure()) return;
  check_in_crashmail(routes, REAL_AKA, addresses);
}

// The same routes exported in every tosser's format and read by that tosser's rule, as
// its model has it: every address goes where explain says, but those of the entries that
// rou says the format cannot say (a Mystic field holds 128 characters: of a hub's many
// nodes only some).
TEST(RouModels, RouteFileOfTheRealPipeline) {
  if (!fs::exists(REAL_NODELIST)) GTEST_SKIP() << "no shared nodelist " << REAL_NODELIST;
  TScratchDir dir;
  std::string routes;
  std::vector<std::string> addresses;
  make_real_routes(dir, routes, addresses);
  if (HasFatalFailure()) return;
  std::vector<std::string> args = {"explain", "--aka", REAL_AKA, routes};
  args.insert(args.end(), addresses.begin(), addresses.end());
  const TToolRun explained = run_tool(rou_run, args);
  ASSERT_LE(explained.code, 1) << explained.err;
  const auto expected = explain_next_hops(explained.out);
  ASSERT_EQ(addresses.size(), expected.size());
  for (const char* format :
       {"hpt", "crashmail", "sbbsecho", "fidogate", "squish", "enigma", "mystic"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> export_args = {"export", "--to", format, "--aka", REAL_AKA, routes};
    if (std::string(format) == "enigma")
      export_args.insert(export_args.end(), {"--network", "fidonet"});
    const TToolRun exported = run_tool(rou_run, export_args);
    ASSERT_EQ(0, exported.code) << exported.err;
    const std::vector<TModelAddress> unsaid = unsaid_entries(exported.err);
    int compared = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
      SCOPED_TRACE(addresses[i]);
      const std::optional<TModelAddress> a = parse_model_address(addresses[i]);
      ASSERT_TRUE(a);
      if (std::any_of(unsaid.begin(), unsaid.end(),
                      [&a](const TModelAddress& e) { return model_covers(e, *a); })) {
        continue;
      }
      EXPECT_EQ(expected[i], model_of_format(format)(exported.out, *a));
      ++compared;
    }
    EXPECT_GT(compared, 30);
  }
}
#endif

// rou's reader of CrashMail's configuration refuses what CrashMail refuses and takes what it
// takes, and a ROUTE line is taken when its aka is an AKA of an earlier line, whether or not
// its destination is a NODE. "crashmail SETTINGS FILE" with no command reads the file and
// ends: 0 when it takes it, 10 when it refuses it (it needs a log file it can write).
// rou check takes what crashmail takes: rou's ROUTE lines spliced under the AKA that is
// their aka are accepted by both, and spliced above it refused by both.
TEST_F(RouInCrashmail, CheckAcceptsWhatCrashmailAccepts) {
  TScratchDir dir;
  const std::string routes = dir.write("routes.rou", "2:5020/50 2:5020/1\n2:5020/1 2:5021/All\n");
  const TToolRun exported =
      run_tool(rou_run, {"export", "--to", "crashmail", "--aka", "2:5020/50", routes});
  ASSERT_EQ(0, exported.code) << exported.err;
  const std::string settings = "SYSOP \"Sysop\"\nLOGFILE \"" + dir.file("log") + "\"\n";
  const std::string node = "NODE 2:5020/1 \"\" \"\" PACKNETMAIL\n";
  for (const bool aka_first : {true, false}) {
    SCOPED_TRACE(aka_first);
    const std::string aka = "AKA 2:5020/50.0\n";
    std::string text = settings;
    for (const std::string* part : aka_first ? std::vector{&aka, &node, &exported.out}
                                             : std::vector{&node, &exported.out, &aka}) {
      text += *part;
    }
    const std::string prefs = dir.write("crashmail.prefs", text);
    const TToolRun checked =
        run_tool(rou_run, {"check", "--aka", "2:5020/50", "--crashmail", prefs, routes});
    EXPECT_EQ(aka_first ? 0 : 1, checked.code) << checked.out << checked.err;
    EXPECT_EQ(aka_first ? 0 : 10, run_program({"crashmail", "SETTINGS", prefs})) << dir.read("log");
  }
}

TEST_F(RouInCrashmail, ConfigurationReaderAgreesWithCrashmail) {
  struct Case {
    const char* what;
    const char* lines;  // after the settings of a scratch folder
    bool refused;       // by CrashMail
  };
  const Case cases[] = {
      {"AKAs and NODEs in any case and quoting, rou's lines under its header",
       "aka 2:5020/50.0\nAKA \"2:5020/51\"\nNODE 2:5020/1 \"\" \"\" PACKNETMAIL\r\n"
       "; netmail routes, written by rou export: do not edit, the next export replaces them\n"
       "ROUTE \"2:5021/*.*\" \"2:5020/1.0\" 2:5020/50.0\n",
       false},
      {"a destination that is no NODE",
       "AKA 2:5020/50\nROUTE \"2:5021/*.*\" \"2:5020/1042.0\" 2:5020/50\n", false},
      {"a ROUTE aka that is an AKA only of a later line",
       "ROUTE \"2:5021/*.*\" \"2:5020/1.0\" 2:5020/50\nAKA 2:5020/50\n", true},
      {"a ROUTE aka that is no AKA",
       "AKA 2:5020/50\nROUTE \"2:5021/*.*\" \"2:5020/1.0\" 2:5020/52\n", true},
      {"a keyword CrashMail does not know", "AKA 2:5020/50\nLINK 2:5020/1\n", true},
      {"a hash comment", "# comment\nAKA 2:5020/50\n", true},
      {"an address with a domain", "AKA 2:5020/50@fidonet\n", true},
      {"a NODE without its packet password", "AKA 2:5020/50\nNODE 2:5020/1 \"\"\n", true},
      {"an end-of-file mark", "AKA 2:5020/50\n\x1A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScratchDir dir;
    const std::string prefs = "SYSOP \"Sysop\"\nLOGFILE \"" + dir.file("log") + "\"\n";
    const std::string name = dir.write("crashmail.prefs", prefs + c.lines);

    const TCrashmailPrefs read = read_crashmail_prefs(system_files(), name);
    bool refused = read.trouble.has_value();
    for (const TConfigNote& note : read.notes) refused |= note.kind == TConfigNoteKind::REFUSED;
    // A ROUTE line's aka must be an AKA of an earlier line.
    std::istringstream lines(prefs + c.lines);
    std::string line;
    for (uint32_t number = 1; std::getline(lines, line); ++number) {
      if (!line.starts_with("ROUTE ")) continue;
      const std::optional<TConfigAddress> aka =
          parse_config_address(line.substr(line.rfind(' ') + 1));
      ASSERT_TRUE(aka);
      bool defined = false;
      for (const TCrashmailAddress& a : read.akas)
        defined |= a.line < number && same_system(a.address, *aka);
      refused |= !defined;
    }
    EXPECT_EQ(c.refused, refused) << read.trouble.value_or("");
    const int code = run_program({"crashmail", "SETTINGS", name});
    EXPECT_EQ(c.refused ? 10 : 0, code) << dir.read("log");
  }
}

}  // namespace
