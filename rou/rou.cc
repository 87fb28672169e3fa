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

#include "address.h"
#include "console.h"
#include "decimal.h"
#include "formats.h"
#include "output.h"
#include "parallel.h"
#include "route_table.h"
#include "run_end.h"
#include "text_file.h"

#ifndef ROU_VERSION
#define ROU_VERSION "0"
#endif

namespace {

constexpr std::string_view USAGE =
    "usage: rou export --to FORMAT [--aka ADDRESS] [--flavour FLAVOUR] FILE [-o OUT]\n"
    "       rou explain [--aka ADDRESS] FILE ADDRESS...\n"
    "       rou explain [--aka ADDRESS] --all FILE\n"
    "       rou --help | --version\n";

constexpr std::string_view HELP =
    "\n"
    "Writes the routing of a route file as the route statements of a tosser, and tells\n"
    "where the mail for an address goes.\n"
    "\n"
    "  export           the routing of FILE in a tosser's syntax, most specific first\n"
    "    --to FORMAT    hpt (route statements of the fidoconfig family), crashmail\n"
    "                   (its ROUTE lines, needs --aka) or json\n"
    "    --flavour F    hpt: normal (default), hold, crash, direct or immediate\n"
    "    -o OUT         write OUT, replaced only when complete (default: standard output)\n"
    "  explain          for each ADDRESS its next hop and the line that decided it;\n"
    "                   exit 1 when any is not routed\n"
    "    --all          every address that FILE routes, sorted\n"
    "  --aka ADDRESS    the system's own address: a line whose link it is sends direct\n"
    "  --threads N      use at most N threads (default: the processors, up to 16)\n"
    "\n"
    "Exit codes: 0 success, 1 an address is not routed, 2 trouble.\n";

constexpr std::string_view TRY_HELP = "Try 'rou --help'.";

// Ends the run with bad usage: the message, a pointer to the help, exit 2.
[[noreturn]] void usage_error(TConsole& console, std::string_view a, std::string_view b = "",
                              std::string_view c = "") {
  console.error_line("rou: ", a, b, c);
  console.error_line(TRY_HELP);
  throw TRunEnd{ROU_TROUBLE};
}

// A number of an address argument: decimal digits that fit in 31 bits, or All (any case)
// or "*".
bool read_number(std::string_view text, int32_t& n) {
  if (text == "*" || (text.size() == 3 && (text[0] == 'A' || text[0] == 'a') &&
                      (text[1] == 'l' || text[1] == 'L') && (text[2] == 'l' || text[2] == 'L'))) {
    n = ALL_NUMBER;
    return true;
  }
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return false;
  n = static_cast<int32_t>(value);
  return true;
}

// An address on the command line: [[zone:]net/]node[.point][@domain]. The parts left out
// are the context's (the system's own address, else 0), the point 0, the domain the
// context's. full: zone, net and node must all be written, none All.
bool read_address_argument(std::string_view text, const TPattern& context, bool full,
                           TPattern& address) {
  address = context;
  address.point = 0;
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    std::string_view domain = text.substr(at + 1);
    if (domain.empty()) return false;
    for (char c : domain) {
      if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '"' || c == '\\') return false;
    }
    address.domain = intern_domain(domain);
    text = text.substr(0, at);
  }
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!read_number(text.substr(dot + 1), address.point)) return false;
    text = text.substr(0, dot);
  }
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    if (!read_number(text.substr(0, colon), address.zone)) return false;
    text = text.substr(colon + 1);
  }
  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    if (!read_number(text.substr(0, slash), address.net)) return false;
    text = text.substr(slash + 1);
  } else if (colon != std::string_view::npos) {
    return false;  // zone:node is no address
  }
  if (!read_number(text, address.node)) return false;
  if (full) {
    if (colon == std::string_view::npos || slash == std::string_view::npos) return false;
    if (address.zone == ALL_NUMBER || address.net == ALL_NUMBER || address.node == ALL_NUMBER ||
        address.point == ALL_NUMBER) {
      return false;
    }
  }
  return true;
}

struct TCommandLine {
  std::string subcommand;
  std::optional<std::string> to;
  std::optional<std::string> aka_text;
  std::string flavour = "normal";
  std::optional<std::string> output;
  bool all = false;
  std::optional<unsigned> threads;
  std::vector<std::string> operands;
};

// Reads the options (anywhere among the operands; "--" ends them) after the subcommand.
// true when --help or --version was given and answered.
bool read_command_line(const std::vector<std::string>& args, TCommandLine& line,
                       TConsole& console) {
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
  if (args.empty()) {
    console.error(USAGE);
    throw TRunEnd{ROU_TROUBLE};
  }
  line.subcommand = args[0];
  if (line.subcommand != "export" && line.subcommand != "explain") {
    usage_error(console, "unknown subcommand '", line.subcommand, "'");
  }
  const bool is_export = line.subcommand == "export";
  bool options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    if (arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) usage_error(console, "option ", name, " needs a value");
      return args[++i];
    };
    if (name == "--aka") {
      line.aka_text = take_value();
    } else if (name == "--threads") {
      const std::string text = take_value();
      int32_t n = 0;
      if (!read_number(text, n) || n < 1 || static_cast<unsigned>(n) > MOST_THREADS) {
        usage_error(console, "--threads takes a number from 1 to ", std::to_string(MOST_THREADS));
      }
      line.threads = static_cast<unsigned>(n);
    } else if (is_export && name == "--to") {
      line.to = take_value();
    } else if (is_export && (name == "--flavour" || name == "--flavor")) {
      line.flavour = take_value();
    } else if (is_export && (name == "-o" || name == "--output")) {
      line.output = take_value();
    } else if (!is_export && name == "--all" && !value) {
      line.all = true;
    } else {
      usage_error(console, "unknown option '", arg, "' for " + line.subcommand);
    }
  }
  return false;
}

// The conflicts of a table as pieces of the text for standard error, to be made on the
// table's threads: a file can hold many. Each line is made in room whose size no line
// outgrows but by a pattern with a domain or a long hop text, which are appended beside
// it. The conflicts keep their addresses: the pieces may be made after the keys were
// sorted.
class TConflictPieces {
 public:
  TConflictPieces(const TRouteTable& table, const std::string& name, const THopTexts& hops)
      : table_(table),
        hops_(hops),
        start_("rou: " + name + ": conflict: "),
        // About half a piece's usual room: a line is the start and a hundred bytes or so.
        per_piece_(
            std::clamp<size_t>(TPieceText::PIECE_ROOM / 2 / (start_.size() + 100), 16, 2048)) {}
  size_t count() const { return (table_.conflict_count() + per_piece_ - 1) / per_piece_; }
  void make(size_t piece, TPieceText& text) const {
    TNetText nets("All");
    const size_t first = piece * per_piece_;
    table_.for_each_conflict_in(
        first, std::min(table_.conflict_count(), first + per_piece_),
        [&](const TConflict& conflict) {
          text += start_;
          constexpr size_t ROOM =
              PATTERN_NUMBERS_ROOM + 2 * THopTexts::ROOM + 3 * DECIMAL_ROOM + 64;
          char* at = text.room(ROOM);
          if (conflict.pattern.domain != NO_DOMAIN) {
            append_pattern(text, conflict.pattern);
            at = text.room(ROOM);
          } else {
            at = put_pattern_numbers(at, conflict.pattern, nets);
          }
          auto add_text = [&at](std::string_view part) { at = put_text(at, part); };
          auto put_hop = [&](uint32_t hop) {
            if (char* end = hops_.put(at, hop)) {
              at = end;
              return;
            }
            text.advance(at);
            text += hops_.text(hop);
            at = text.room(ROOM);
          };
          add_text(" goes to ");
          put_hop(conflict.kept_hop);
          add_text(" by line ");
          at = put_line_number(at, conflict.kept_line);
          add_text(" and to ");
          put_hop(conflict.hop);
          add_text(" by line ");
          at = put_line_number(at, conflict.line);
          add_text("; line ");
          at = put_line_number(at, conflict.kept_line);
          add_text(" decides\n");
          text.advance(at);
        });
  }

 private:
  const TRouteTable& table_;
  const THopTexts& hops_;
  const std::string start_;
  const size_t per_piece_;
};

// Reads the route file into the table and decides; a file that cannot be read ends the
// run (2). With write_conflicts, the conflicts are named on standard error. With room,
// the index's memory is lent to it once the table is decided, for the pieces of the
// conflicts and of later texts; without, the index is kept. The texts of the hops are
// made in hops, for the later texts too: while the table is decided when hops_wanted,
// else when the conflicts need them.
void load_table(TRouteTable& table, TFileOpener& files, const std::string& name, TConsole& console,
                TPieceRoom* room, std::optional<THopTexts>& hops, bool hops_wanted,
                bool write_conflicts = true) {
  errno = 0;
  std::unique_ptr<TInputFile> file = files.open_input(name);
  if (!file) {
    // The opener refuses a folder after opening it: its errno says nothing then.
    std::error_code code;
    const int error =
        std::filesystem::is_directory(name, code) ? EISDIR : (errno != 0 ? errno : ENOENT);
    console.error_line("rou: cannot read ", name, ": ", std::strerror(error));
    throw TRunEnd{ROU_TROUBLE};
  }
  const TReadEnd read = table.read_file(*file, name, console);
  if (read.outcome == TReadOutcome::NOT_TEXT) {
    static const char HEX[] = "0123456789ABCDEF";
    const char byte_text[] = {'0', 'x', HEX[read.bad_byte >> 4], HEX[read.bad_byte & 15], '\0'};
    console.error_line("rou: ", name, ":", read.bad_line, ": the byte ", byte_text,
                       ": not a text route file");
    throw TRunEnd{ROU_TROUBLE};
  }
  if (read.outcome == TReadOutcome::FAILED) {
    console.error_line("rou: cannot read ", name, ": ", std::strerror(EIO));
    throw TRunEnd{ROU_TROUBLE};
  }
  if (hops_wanted) {
    table.decide([&] { hops.emplace(table); });
  } else {
    table.decide();
  }
  if (room) {
    char* at = nullptr;
    size_t size = 0;
    std::unique_ptr<char[]> block = table.take_index_memory(at, size);
    room->lend(std::move(block), at, size);
  }
  if (!write_conflicts || table.conflict_count() == 0) return;
  if (!hops) hops.emplace(table);
  const TConflictPieces pieces(table, name, *hops);
  write_pieces(
      pieces.count(), table.threads(),
      [&pieces](size_t piece, TPieceText& text) { pieces.make(piece, text); },
      [&console](size_t, std::string_view text) { console.error(text); }, room);
}

int run_export(const TCommandLine& line, const TAddress* aka, const TThreading& threading,
               TFileOpener& files, TConsole& console) {
  if (!line.to) usage_error(console, "export needs --to FORMAT (hpt, crashmail or json)");
  TExportSettings settings;
  settings.aka = aka;
  if (*line.to == "hpt") {
    settings.format = TFormat::HPT;
  } else if (*line.to == "crashmail") {
    settings.format = TFormat::CRASHMAIL;
    if (!aka) usage_error(console, "the crashmail format needs --aka ADDRESS");
  } else if (*line.to == "json") {
    settings.format = TFormat::JSON;
  } else {
    usage_error(console, "unknown format '", *line.to, "' (hpt, crashmail or json)");
  }
  const std::string& flavour = line.flavour;
  if (flavour != "normal" && flavour != "hold" && flavour != "crash" && flavour != "direct" &&
      flavour != "immediate") {
    usage_error(console, "unknown flavour '", flavour,
                "' (normal, hold, crash, direct or immediate)");
  }
  settings.flavour = flavour;
  if (line.operands.size() != 1) usage_error(console, "export takes one route file");
  const std::string& name = line.operands[0];

  TRouteTable table(aka, threading);
  // The export walks the entries in deciding order: it asks the index nothing, and its
  // memory serves the pieces of the text.
  TPieceRoom room;
  std::optional<THopTexts> hops;
  load_table(table, files, name, console, &room, hops, settings.format == TFormat::HPT);
  if (settings.format != TFormat::JSON) {
    TRule first, second;
    if (table.domain_clash(first, second)) {
      std::string a, b;
      append_pattern(a, first.pattern);
      append_pattern(b, second.pattern);
      console.error_line("rou: ", name, ": ", a, " (line ", first.line, ") and ", b, " (line ",
                         second.line, ") differ only by domain, which the ", *line.to,
                         " format cannot write: nothing exported");
      return ROU_TROUBLE;
    }
  }
  static const std::string NO_NAME;
  TExportOutput out(line.output ? *line.output : NO_NAME, console.out, files, console);
  if (!out.open()) return ROU_TROUBLE;
  out.use_piece_room(&room);
  if (settings.format == TFormat::HPT && !hops) hops.emplace(table);
  settings.hops = hops ? &*hops : nullptr;
  write_export(table, settings, out);
  return out.commit() ? ROU_SUCCESS : ROU_TROUBLE;
}

int run_explain(const TCommandLine& line, const TAddress* aka, const TThreading& threading,
                TFileOpener& files, TConsole& console) {
  if (line.operands.empty()) usage_error(console, "explain needs a route file");
  const std::string& name = line.operands[0];
  if (line.all && line.operands.size() != 1) {
    usage_error(console, "explain --all takes the route file alone");
  }
  if (!line.all && line.operands.size() < 2) usage_error(console, "explain needs an address");
  TPattern context;
  if (aka) context = TPattern{aka->zone, aka->net, aka->node, aka->point, aka->domain};
  std::vector<TPattern> addresses;
  for (size_t i = 1; i < line.operands.size(); ++i) {
    TPattern address;
    if (!read_address_argument(line.operands[i], context, false, address)) {
      usage_error(console, "not an address: '", line.operands[i], "'");
    }
    addresses.push_back(address);
  }

  TRouteTable table(aka, threading);
  // explain --all needs no index (see below): its memory serves the sort and the pieces
  // of the conflicts and of the list, unless the list is sorted in memory of its own.
  // Its conflicts are written with the list, as the first pieces of one stream.
  TPieceRoom room;
  std::optional<THopTexts> hops;
  load_table(table, files, name, console, line.all ? &room : nullptr, hops, line.all, !line.all);
  if (!table.sorts_in_place()) room.clear();
  static const std::string NO_NAME;
  TExportOutput out(NO_NAME, console.out, files, console);
  out.use_piece_room(&room);
  TExportOutput& t = out;
  bool all_routed = true;
  if (line.all) {
    // Each address the file routes is decided by its own first entry: the index is not
    // needed.
    if (!hops) hops.emplace(table);
    const TRouteTable::TAddressOrder order = table.order_by_address(room.at(), room.size());
    const TConflictPieces conflicts(table, name, *hops);
    const size_t lead = conflicts.count();
    auto make_list = [&](size_t piece, TPieceText& text) {
      TNetText nets("All");
      auto sort_room = [&text](size_t count) { return text.scratch(count); };
      order.for_each_in_piece(
          piece,
          [&](const TRule& rule) {
            const TPattern& p = rule.pattern;
            char* at = nullptr;
            if (p.domain != NO_DOMAIN) {
              append_pattern(text, p);
              at = text.room(4 + THopTexts::ROOM + DECIMAL_ROOM + 9);
            } else {
              at = text.room(PATTERN_NUMBERS_ROOM + 4 + THopTexts::ROOM + DECIMAL_ROOM + 9);
              at = put_pattern_numbers(at, p, nets);
            }
            at = put_text(at, " -> ");
            if (char* end = hops->put(at, rule.hop)) {
              at = end;
            } else {
              text.advance(at);
              text += hops->text(rule.hop);
              at = text.room(DECIMAL_ROOM + 9);
            }
            at = put_line_number(put_text(at, " (line "), rule.line);
            *at++ = ')';
            *at++ = '\n';
            text.advance(at);
          },
          sort_room);
    };
    write_pieces(
        lead + order.pieces(), table.threads(),
        [&](size_t piece, TPieceText& text) {
          if (piece < lead) {
            conflicts.make(piece, text);
          } else {
            make_list(piece - lead, text);
          }
        },
        [&](size_t piece, std::string_view text) {
          if (piece < lead) {
            console.error(text);
          } else {
            out.write_through(text);
          }
        },
        out.piece_room());
  } else {
    for (const TPattern& address : addresses) {
      append_pattern(t, address);
      TRule rule;
      if (!table.find(address, rule)) {
        t += " -> not routed\n";
        all_routed = false;
        continue;
      }
      t += " -> ";
      append_pattern(t, next_hop_of(table, rule, address));
      t += rule.hop == DIRECT_HOP ? " (direct, line " : " (line ";
      t += std::to_string(rule.line);
      t += ": ";
      append_pattern(t, rule.pattern);
      t += ")\n";
      out.pass();
    }
  }
  if (!out.commit()) return ROU_TROUBLE;
  return all_routed ? ROU_SUCCESS : ROU_NOT_ROUTED;
}

}  // namespace

int rou_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            TFileOpener& files) {
  return rou_run_with(TThreading{}, args, out, err, files);
}

int rou_run_with(const TThreading& shares, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err, TFileOpener& files) {
  reset_address_state();
  TConsole console{out, err};
  try {
    TCommandLine line;
    if (read_command_line(args, line, console)) {
      out.flush();
      return out ? ROU_SUCCESS : ROU_TROUBLE;
    }
    std::optional<TAddress> aka;
    if (line.aka_text) {
      TPattern p;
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
    const TAddress* own = aka ? &*aka : nullptr;
    TThreading threading = shares;
    if (line.threads) {
      threading.threads = *line.threads;
    } else if (threading.threads == 0) {
      threading.threads = std::min(available_threads(), DEFAULT_MOST_THREADS);
    }
    // A large file is read in parts on several threads: they are started while the file
    // is opened and cut.
    if (!line.operands.empty()) {
      std::error_code code;
      const uintmax_t size = std::filesystem::file_size(line.operands[0], code);
      if (!code && threading.parts_for(size) > 1) prepare_threads(threading.parts_for(size));
    }
    if (line.subcommand == "export") return run_export(line, own, threading, files, console);
    return run_explain(line, own, threading, files, console);
  } catch (const TRunEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  console.error(ROU_OUT_OF_MEMORY_TEXT);
  return ROU_TROUBLE;
}
