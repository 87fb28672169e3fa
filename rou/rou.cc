// SPDX-License-Identifier: MIT
// rou's command line and its two subcommands.
#include "rou.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "address.h"
#include "check.h"
#include "console.h"
#include "formats.h"
#include "output.h"
#include "route_table.h"
#include "run_end.h"

#ifndef ROU_VERSION
// Must be a string literal: --version joins it to the text around it at compile time.
#define ROU_VERSION "0"
#endif

namespace {

// Printed alone on standard error when rou is run without arguments, and ahead of HELP on standard
// output for --help.
constexpr std::string_view USAGE =
    "usage: rou export --to FORMAT [--aka ADDRESS] [--flavour F] [--network NAME] FILE [-o OUT]\n"
    "       rou explain [--aka ADDRESS] FILE ADDRESS...\n"
    "       rou explain [--aka ADDRESS] --all FILE\n"
    "       rou check [--aka ADDRESS] [--hpt CONFIG [--include FILE] | --TOSSER CONFIG] FILE\n"
    "       rou --help | --version\n";

// Starts with an empty line because it is printed straight after USAGE.
constexpr std::string_view HELP =
    "\n"
    "Writes the routing of a route file as the route statements of a tosser, and tells\n"
    "where the mail for an address goes.\n"
    "\n"
    "  export           the routing of FILE in a tosser's syntax, most specific first\n"
    "    --to FORMAT    hpt (route statements of the fidoconfig family), crashmail\n"
    "                   (its ROUTE lines, needs --aka), sbbsecho ([node:] sections\n"
    "                   for sbbsecho.ini), fidogate (the NetMail part of its routing\n"
    "                   file), squish (route.cfg), enigma (the netMail routes of\n"
    "                   config.hjson, needs --network), mystic (the Route Info field\n"
    "                   of each echomail node) or json\n"
    "    --flavour F    hpt: normal (default), hold, crash, direct or immediate;\n"
    "                   fidogate and squish: the same but immediate\n"
    "    --network NAME enigma: the network of every route\n"
    "    -o OUT         write OUT, replaced only when complete (default: standard output)\n"
    "  explain          for each ADDRESS its next hop and the line that decided it;\n"
    "                   exit 1 when any is not routed\n"
    "    --all          every address that FILE routes, sorted\n"
    "  check            what in FILE decides nothing, and every next hop the tosser's\n"
    "                   configuration defines no link for; exit 1 when anything is found\n"
    "    --hpt CONFIG   the fidoconfig configuration that includes the routes\n"
    "    --include FILE the include file that rou export writes for it\n"
    "    --crashmail P  the CrashMail configuration (needs --aka)\n"
    "    --sbbsecho INI sbbsecho.ini, its [node:] sections\n"
    "    --fidogate C   fidogate.conf, and the passwd and packing files it names\n"
    "    --squish CFG   squish.cfg, its Password lines\n"
    "    --enigma HJSON config.hjson, the keys of scannerTossers.ftn_bso.nodes\n"
    "  --aka ADDRESS    the system's own address: a line whose link it is sends direct\n"
    "\n"
    "Exit codes: 0 success, 1 an address is not routed or a finding, 2 trouble.\n";

constexpr std::string_view TRY_HELP = "Try 'rou --help'.";

// Ends the run with bad usage: the message, a pointer to the help, exit 2.
[[noreturn]] void usage_error(TConsole& console, std::string_view a, std::string_view b = "",
                              std::string_view c = "") {
  // The three pieces are joined without spaces, so callers put the blanks and quotes in their own
  // texts. The throw is caught in run(), which returns its code; since this never returns, callers
  // may use a value right after the check that guards it.
  console.error_line("rou: ", a, b, c);
  console.error_line(TRY_HELP);
  throw TRunEnd{ROU_TROUBLE};
}

// A number of an address argument: decimal digits that fit in 31 bits, or All (any case)
// or "*".
bool read_number(std::string_view text, int32_t& n) {
  // The length is tested first, so the three letters can be indexed even when the text is shorter.
  if (text == "*" || (text.size() == 3 && (text[0] == 'A' || text[0] == 'a') &&
                      (text[1] == 'l' || text[1] == 'L') && (text[2] == 'l' || text[2] == 'L'))) {
    n = ALL_NUMBER;
    return true;
  }
  // 2147483647 has ten digits, so nothing longer is tried and the sum below cannot overflow 64
  // bits. Leading zeros count too: 00000000001 is refused for its eleven characters.
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Ten digits can still be too many: 2147483648 is refused here, 2147483647 passes. On failure n
  // keeps its old value.
  if (value > INT32_MAX) return false;
  n = static_cast<int32_t>(value);
  return true;
}

// An address on the command line: [[zone:]net/]node[.point][@domain]. The parts left out
// are the context's (the system's own address, else 0), the point 0, the domain the
// context's. full: zone, net and node must all be written, none All.
bool read_address_argument(std::string_view text, const TPattern& context, bool full,
                           TPattern& address) {
  // Everything starts as the context and the written parts replace it: with the context
  // 2:280/100.7, the text 5 gives 2:280/5. The point is cleared because it would otherwise be
  // inherited, giving 2:280/5.7. On failure the address may be left half filled, so callers must
  // not use it.
  address = context;
  address.point = 0;
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    std::string_view domain = text.substr(at + 1);
    if (domain.empty()) return false;
    for (char c : domain) {
      // The cast matters where char is signed: bytes above 127 would be negative there, compare
      // below the blank and be refused. Blanks, control bytes and a second @ are what this keeps
      // out, with the quote and the backslash.
      if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '"' || c == '\\') return false;
    }
    address.domain = intern_domain(domain);
    text = text.substr(0, at);
  }
  // The first dot splits, so in 5.3.1 the point would be 3.1, which read_number refuses.
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!read_number(text.substr(dot + 1), address.point)) return false;
    text = text.substr(0, dot);
  }
  // The zone is taken off before the net, so each search sees only what is left: 2:280/5 becomes
  // 280/5, then 5.
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    if (!read_number(text.substr(0, colon), address.zone)) return false;
    text = text.substr(colon + 1);
  }
  const size_t slash = text.find('/');
  // Without a colon the zone stays the context's, so 280/5 is a whole address within the own zone.
  if (slash != std::string_view::npos) {
    if (!read_number(text.substr(0, slash), address.net)) return false;
    text = text.substr(slash + 1);
  } else if (colon != std::string_view::npos) {
    return false;  // zone:node is no address
  }
  // What remains must be the node; an empty rest, as in 2:280/, fails here.
  if (!read_number(text, address.node)) return false;
  // The positions found above tell a written part from one filled in by the context, which the
  // numbers alone could not. All is refused for the point as well.
  if (full) {
    if (colon == std::string_view::npos || slash == std::string_view::npos) return false;
    if (address.zone == ALL_NUMBER || address.net == ALL_NUMBER || address.node == ALL_NUMBER ||
        address.point == ALL_NUMBER) {
      return false;
    }
  }
  return true;
}

// What the arguments said, before it is checked against the subcommand's needs. The optionals keep
// an option not given apart from one given empty. The export settings hold views into these
// strings, so the object must outlive the run of the subcommand; run() owns it.
struct TCommandLine {
  std::string subcommand;
  std::optional<std::string> to;
  std::optional<std::string> aka_text;
  std::optional<std::string> flavour;
  std::optional<std::string> network;
  std::optional<std::string> output;
  bool all = false;
  TTosser tosser = TTosser::NONE;  // check
  std::string config;
  std::string include;
  std::vector<std::string> operands;
};

// The tosser of a configuration option of check.
std::optional<TTosser> tosser_option(std::string_view name) {
  constexpr std::pair<std::string_view, TTosser> OPTIONS[] = {
      {"--hpt", TTosser::HPT},           {"--crashmail", TTosser::CRASHMAIL},
      {"--sbbsecho", TTosser::SBBSECHO}, {"--fidogate", TTosser::FIDOGATE},
      {"--squish", TTosser::SQUISH},     {"--enigma", TTosser::ENIGMA},
  };
  // Names are compared whole; a value joined by an equals sign has been cut off by the caller.
  for (const auto& [option, tosser] : OPTIONS) {
    if (name == option) return tosser;
  }
  return std::nullopt;
}

// Reads the options (anywhere among the operands; "--" ends them) after the subcommand.
// true when --help or --version was given and answered.
bool read_command_line(const std::vector<std::string>& args, TCommandLine& line,
                       TConsole& console) {
  // A pass of its own, so help and version are answered before anything can be found wrong. They
  // win even in the place of another option's value: export -o --help prints the help. Only a --
  // before them hides them.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      console.out << USAGE << HELP;
      return true;
    }
    if (arg == "--version") {
      console.out << "rou " ROU_VERSION "\n";
      return true;
    }
    if (arg == "--") break;
  }
  // Tested after the pass above and before args[0] is read.
  if (args.empty()) {
    console.error(USAGE);
    throw TRunEnd{ROU_TROUBLE};
  }
  // The subcommand has to come first: an option ahead of it is reported as an unknown subcommand.
  line.subcommand = args[0];
  if (line.subcommand != "export" && line.subcommand != "explain" && line.subcommand != "check") {
    usage_error(console, "unknown subcommand '", line.subcommand, "'");
  }
  const bool is_export = line.subcommand == "export";
  const bool is_check = line.subcommand == "check";
  bool options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone - is an operand, as is everything after --, so a file whose name starts with a dash
    // can still be given.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    const size_t equals = arg.find('=');
    // Only long options are split, at the first equals sign: --to=json becomes --to and json, and
    // a value may hold further equals signs. -o=x stays whole and ends as an unknown option.
    if (arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    // Takes the joined value, or else the next argument, whatever it starts with. It moves the
    // loop's own index on, so that argument is not read again as an operand; it must therefore be
    // called just once for an option.
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) usage_error(console, "option ", name, " needs a value");
      return args[++i];
    };
    if (name == "--aka") {
      line.aka_text = take_value();
    } else if (name == "--threads") {
      // The value has to be consumed all the same: in --threads 4 FILE the 4 would otherwise count
      // as an operand.
      take_value();  // rou works on one thread: the option of 1.1.0 is taken and ignored
    } else if (is_export && name == "--to") {
      line.to = take_value();
    } else if (is_export && (name == "--flavour" || name == "--flavor")) {
      line.flavour = take_value();
    } else if (is_export && name == "--network") {
      line.network = take_value();
    } else if (is_export && (name == "-o" || name == "--output")) {
      // With a value, as in --all=x, the test fails and the option is reported as unknown rather
      // than its value being dropped.
      line.output = take_value();
    } else if (line.subcommand == "explain" && name == "--all" && !value) {
      line.all = true;
    } else if (is_check && tosser_option(name)) {
      // A second configuration is refused even for the same tosser, unlike the other options,
      // where the last one given wins.
      if (line.tosser != TTosser::NONE)
        usage_error(console, "check takes one tosser's configuration");
      line.tosser = *tosser_option(name);
      line.config = take_value();
    } else if (is_check && name == "--mystic") {
      // Has a branch of its own so that the user learns the reason instead of reading of an
      // unknown option.
      usage_error(console,
                  "check cannot read Mystic's echomail nodes: they are in a binary data file");
    } else if (is_check && name == "--include") {
      line.include = take_value();
    } else {
      usage_error(console, "unknown option '", arg, "' for " + line.subcommand);
    }
  }
  return false;
}

// The route file, open and read into the table: its conflicts are named on standard
// error. A file that cannot be read ends the run (2).
class TLoadedFile {
 public:
  TLoadedFile(TFileOpener& files, const std::string& name, TConsole& console)
      : name_(name), console_(console) {
    // Cleared so that an error number left by an earlier call is not reported as the reason; if
    // the opener sets none, ENOENT stands in.
    errno = 0;
    file_ = files.open_input(name);
    if (!file_) {
      // The opener refuses a folder after opening it: its errno says nothing then.
      std::error_code code;
      const int error =
          std::filesystem::is_directory(name, code) ? EISDIR : (errno != 0 ? errno : ENOENT);
      console.error_line("rou: cannot read ", name, ": ", std::strerror(error));
      throw TRunEnd{ROU_TROUBLE};
    }
  }
  // Refuses, before anything is read or written, an output that is the file itself.
  void refuse_as_output(TFileOpener& files, const std::string& output) const {
    // Compares the files' keys, not their names, so another spelling of the same path can be
    // recognised. An input without a key cannot be compared and is let through here;
    // TOutput::open() is handed the input as well.
    const std::optional<TFileKey> key = file_->key();
    if (key && files.key_of(output) == key) {
      console_.error_line("rou: cannot write ", output, ": it is the route file being read");
      throw TRunEnd{ROU_TROUBLE};
    }
  }
  // Reads the file and decides, in deciding order or, by_address, in the order of the
  // addresses; what decides nothing is named on standard error unless quiet.
  void read_into(TRouteTable& table, bool by_address, bool quiet = false) {
    // The size is passed on when the input is a regular file, and 0 when it is not known.
    const TReadEnd end = table.read(*file_, file_->regular_size().value_or(0));
    // Skipped lines are named before the end of the reading is looked at, so they are reported
    // even when the run then stops with trouble.
    for (const TRouteTable::TSkipped& skipped : table.skipped()) {
      if (quiet) break;
      const std::string address = skipped.address.to_text();
      if (skipped.chain) {
        console_.error_line("rou: ", name_, ":", skipped.line, ": the chain's first address ",
                            address,
                            " holds All and is no next hop: the addresses after it skipped");
      } else {
        console_.error_line("rou: ", name_, ":", skipped.line, ": the link ", address,
                            " holds All and is no next hop: line skipped");
      }
    }
    // Both failures end the run before the table is put in order, so no routes are ever written
    // from a file read only in part.
    if (end.control_byte) {
      static const char HEX[] = "0123456789ABCDEF";
      const unsigned char byte = *end.control_byte;
      // The high four bits give the first digit and the low four the second: byte 26 is 1 and 10,
      // written 0x1A.
      const char text[] = {'0', 'x', HEX[byte >> 4], HEX[byte & 15], '\0'};
      console_.error_line("rou: ", name_, ":", end.control_line, ": the byte ", text,
                          ": not a text route file");
      throw TRunEnd{ROU_TROUBLE};
    }
    if (end.failed) {
      console_.error_line("rou: cannot read ", name_, ": ", std::strerror(EIO));
      throw TRunEnd{ROU_TROUBLE};
    }
    // Only one of the two orders is made: by address for explain --all, which lists the table; the
    // deciding order for the other uses.
    if (by_address) {
      table.sort_by_address();
    } else {
      table.decide();
    }
    if (!quiet) write_conflicts(table, name_, console_);
  }
  const TInputFile& file() const { return *file_; }

 private:
  // Only a reference: the name passed to the constructor must outlive this object. The callers
  // pass an operand of the command line.
  const std::string& name_;
  TConsole& console_;
  std::unique_ptr<TInputFile> file_;
};

// The export formats by name, and what each takes beside the route file.
struct TFormatName {
  // One row of the table that run_export() checks the options against. The flavours are both shown
  // to the user and searched as text, so the words must be spelled as on the command line.
  std::string_view name;
  TFormat format;
  bool needs_aka;
  std::string_view flavours;    // the hpt words it takes, empty for none
  std::string_view no_flavour;  // why it has none
};
constexpr std::string_view ALL_FLAVOURS = "normal, hold, crash, direct or immediate";
// A new format needs its row here, and its name in the two lists of run_export()'s messages and in
// HELP.
constexpr TFormatName FORMATS[] = {
    {"hpt", TFormat::HPT, false, ALL_FLAVOURS, ""},
    {"crashmail", TFormat::CRASHMAIL, true, ALL_FLAVOURS, ""},
    {"sbbsecho", TFormat::SBBSECHO, false, "",
     "SBBSecho takes the flavour of each node from its section's Status"},
    {"fidogate", TFormat::FIDOGATE, false, "normal, hold, crash or direct", ""},
    {"squish", TFormat::SQUISH, false, "normal, hold, crash or direct", ""},
    {"enigma", TFormat::ENIGMA, false, "", "an ENiGMA route names an address and a network"},
    {"mystic", TFormat::MYSTIC, false, "", "a Mystic Route Info field holds addresses only"},
    {"json", TFormat::JSON, false, ALL_FLAVOURS, ""},
};

// Checks every option before the route file is opened, so bad usage never touches a file. Then the
// order is fixed: refuse an output that is the input, read and decide, open the output, write,
// commit.
int run_export(const TCommandLine& line, const TAddress* aka, TFileOpener& files,
               TConsole& console) {
  if (!line.to) {
    usage_error(console,
                "export needs --to FORMAT (hpt, crashmail, sbbsecho, fidogate, squish, enigma, "
                "mystic or json)");
  }
  // The name must match exactly, in lower case; the row found steers all the checks that follow.
  const auto* format = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                    [&line](const TFormatName& f) { return f.name == *line.to; });
  if (format == std::end(FORMATS)) {
    usage_error(console, "unknown format '", *line.to,
                "' (hpt, crashmail, sbbsecho, fidogate, squish, enigma, mystic or json)");
  }
  TExportSettings settings;
  settings.aka = aka;
  settings.format = format->format;
  if (format->needs_aka && !aka) {
    usage_error(console, "the ", format->name, " format needs --aka ADDRESS");
  }
  if (format->format == TFormat::ENIGMA) {
    // An empty name, as from --network=, is refused like a missing one.
    if (!line.network || line.network->empty()) {
      usage_error(console, "the enigma format needs --network NAME (the network of its routes)");
    }
    settings.network = *line.network;
  } else if (line.network) {
    usage_error(console, "--network goes with --to enigma");
  }
  // A format without flavours refuses the option itself, even with the value normal.
  if (line.flavour && format->flavours.empty()) {
    usage_error(console, "the " + std::string(format->name) + " format has no flavour: ",
                format->no_flavour);
  }
  // Without the option this is normal, which passes both tests below, also for the formats that
  // have no flavour.
  const std::string flavour = line.flavour.value_or("normal");
  if (flavour != "normal" && flavour != "hold" && flavour != "crash" && flavour != "direct" &&
      flavour != "immediate") {
    usage_error(console, "unknown flavour '", flavour, "' (" + std::string(format->flavours) + ")");
  }
  // Catches the word that is known but not for this format: squish with immediate passes the test
  // above and stops here.
  if (format->flavours.find("immediate") == std::string_view::npos && flavour == "immediate") {
    usage_error(console, "the " + std::string(format->name) + " format has no flavour immediate (",
                format->flavours, ")");
  }
  // The setting is a view of the local string, which therefore has to live until write_export() is
  // done.
  settings.flavour = flavour;
  if (line.operands.size() != 1) usage_error(console, "export takes one route file");

  TLoadedFile file(files, line.operands[0], console);
  // Done before the reading, so a mistaken -o costs no time on a large file.
  if (line.output) file.refuse_as_output(files, *line.output);
  TRouteTable table(aka);
  file.read_into(table, false);
  TOutput out(console);
  // Opened only after the route file was read in full: a file that cannot be read leaves no trace
  // of an output. The message is already written when this fails.
  if (line.output && !out.open(files, *line.output, file.file())) return ROU_TROUBLE;
  settings.name = line.operands[0];
  write_export(table, settings, out, console);
  // Write errors are kept by the output and come to light only here, so the exit code must come
  // from commit().
  return out.commit() ? ROU_SUCCESS : ROU_TROUBLE;
}

// Reads all the addresses before opening the file, so one bad address ends the run with no
// explanation written for the others.
int run_explain(const TCommandLine& line, const TAddress* aka, TFileOpener& files,
                TConsole& console) {
  if (line.operands.empty()) usage_error(console, "explain needs a route file");
  if (line.all && line.operands.size() != 1) {
    usage_error(console, "explain --all takes the route file alone");
  }
  if (!line.all && line.operands.size() < 2) usage_error(console, "explain needs an address");
  const TPattern context = aka ? pattern_of(*aka) : TPattern{};
  std::vector<TPattern> addresses;
  // Operand 0 is the route file. With --all it is the only operand, so this loop and the one below
  // do nothing.
  for (size_t i = 1; i < line.operands.size(); ++i) {
    TPattern address;
    if (!read_address_argument(line.operands[i], context, false, address)) {
      usage_error(console, "not an address: '", line.operands[i], "'");
    }
    addresses.push_back(address);
  }

  TLoadedFile file(files, line.operands[0], console);
  TRouteTable table(aka);
  file.read_into(table, line.all);
  TOutput out(console);
  bool all_routed = true;
  if (line.all) write_decisions(table, out);
  // Goes on after an address that is not routed, so the remaining ones still get their lines.
  for (const TPattern& address : addresses) {
    if (!write_explanation(table, address, out)) all_routed = false;
  }
  // Failed output outranks the result: exit 2 even when an address was also not routed.
  if (!out.commit()) return ROU_TROUBLE;
  return all_routed ? ROU_SUCCESS : ROU_NOT_ROUTED;
}

// No tosser need be given: the settings then carry NONE and the route file is checked on its own.
int run_check(const TCommandLine& line, const TAddress* aka, TFileOpener& files,
              TConsole& console) {
  if (line.operands.size() != 1) usage_error(console, "check takes one route file");
  if (line.tosser == TTosser::CRASHMAIL && !aka) {
    usage_error(console, "the crashmail check needs --aka ADDRESS");
  }
  if (!line.include.empty() && line.tosser != TTosser::HPT) {
    usage_error(console, "--include goes with --hpt");
  }
  TLoadedFile file(files, line.operands[0], console);
  TRouteTable table(aka);
  // Quiet, because check's findings are left to check_routes(). A control byte or a read error
  // still ends the run here.
  file.read_into(table, false, true);
  TCheckSettings settings;
  settings.tosser = line.tosser;
  settings.config = line.config;
  settings.include = line.include;
  settings.aka = aka;
  return check_routes(settings, line.operands[0], table, files, console);
}

// The whole run but for what standard error itself says of it.
int run(const std::vector<std::string>& args, TFileOpener& files, TConsole& console) {
  try {
    TCommandLine line;
    if (read_command_line(args, line, console)) {
      // Flushed before the stream is tested, since buffered text may fail only when it is really
      // written, as on a full disk.
      console.out.flush();
      if (console.out) return ROU_SUCCESS;
      console.error_line("rou: cannot write standard output: ",
                         std::strerror(errno != 0 ? errno : EIO));
      return ROU_TROUBLE;
    }
    std::optional<TAddress> aka;
    if (line.aka_text) {
      TPattern p;
      // The empty context and the demand for a full address go together: with nothing to fill in
      // from, a short form such as 280/5 would silently get zone 0.
      if (!read_address_argument(*line.aka_text, TPattern{}, true, p)) {
        usage_error(console, "not a full address for --aka: '", *line.aka_text, "'");
      }
      aka.emplace();
      aka->zone = p.zone;
      aka->net = p.net;
      aka->node = p.node;
      aka->point = p.point;
      aka->domain = p.domain;
    }
    // Points into the local optional, or is null without --aka; it stays valid for the whole
    // subcommand.
    const TAddress* own = aka ? &*aka : nullptr;
    if (line.subcommand == "export") return run_export(line, own, files, console);
    if (line.subcommand == "check") return run_check(line, own, files, console);
    // Needs no test: read_command_line() lets only the three subcommands through.
    return run_explain(line, own, files, console);
  } catch (const TRunEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Reached only from the two empty handlers above. A length_error, thrown when a string or vector
  // is asked to grow past its limit, is treated as lack of memory too.
  console.error(ROU_OUT_OF_MEMORY_TEXT);
  return ROU_TROUBLE;
}

}  // namespace

int rou_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            TFileOpener& files) {
  // Comes before run(), which already interns domains while it reads the command line.
  reset_address_state();
  TConsole console{out, err};
  const int code = run(args, files, console);
  // What rou had to say and could not is trouble too.
  return err ? code : ROU_TROUBLE;
}
