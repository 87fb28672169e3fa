// SPDX-License-Identifier: MIT
// The run of varnholt: command line, notices, the scan loop with its progress display,
// and the run's end.
#include "varnholt.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "fatal_error.h"
#include "map_writer.h"
#include "masks.h"
#include "nodelist_reader.h"
#include "scanner.h"

namespace {

constexpr const char* PROGRAM_NAME = "varnholt";

// The banner's tag names the system the build is for.
#ifdef _WIN32
constexpr const char* BANNER = "Varnholt x0.02 [Win32]\n";
#else
constexpr const char* BANNER = "Varnholt x0.02 [POSIX]\n";
#endif

constexpr const char* USAGE_TEXT =
    "Usage:\n"
    "\n"
    "  %s [-q] [-0] [-o<outfile>] <nodelist> <mask> [mask]...\n"
    "\n"
    "where:\n"
    " -q           be quiet; suppress all output but fatal errors\n"
    " -0           add Host entries to output file\n"
    " -o<outfile>  write routing map to <outfile> instead stdout\n"
    " <nodelist>   full path of nodelist file to scan\n"
    " <mask>       one or more subset masks in format [-|+]<zone>:<net>, where\n"
    "   -,+          indicates address subset to exclude/include, include assumed\n"
    "                if both are omitted,\n"
    "   <zone>,<net> Zone and Region/Network to exclude/include, complex wildcards\n"
    "                are allowed.\n"
    "Example:\n"
    "\n"
    "  %s -ohubs.rou nodelist.363 +2:51* 2:50?? -2:50?0\n"
    "\n"
    "Happy routing! :-)\n";

[[noreturn]] void print_usage(std::ostream& err) {
  err << format_text(USAGE_TEXT, PROGRAM_NAME, PROGRAM_NAME);
  err.flush();
  throw TRunEnd{VARNHOLT_USAGE};
}

// What the command line asks for.
struct TSettings {
  bool quiet = false;
  bool host_entries = false;
  std::optional<std::string> output_path;
  std::string nodelist_path;
  std::vector<std::string> masks;  // every argument after the nodelist's path
};

// Closes the nodelist however the run ends.
struct TReaderGuard {
  nodelist_reader* reader = nullptr;
  ~TReaderGuard() { close_nodelist(reader); }
};

// Options first; the first argument that does not begin with "-" is the nodelist, and
// every argument after it is a mask, also one that begins with "-".
TSettings read_command_line(const std::vector<std::string>& args, std::ostream& err) {
  TSettings set;
  size_t next = 0;
  while (next < args.size() && !args[next].empty() && args[next][0] == '-') {
    const std::string& option = args[next];
    char letter = option.size() > 1 ? option[1] : '\0';
    if (letter == 'q') {
      set.quiet = true;
    } else if (letter == '0') {
      set.host_entries = true;
    } else if (letter == 'o') {
      set.output_path = option.substr(2);
    } else {
      print_usage(err);
    }
    ++next;
  }
  if (next + 1 >= args.size()) print_usage(err);
  set.nodelist_path = args[next];
  set.masks.assign(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  return set;
}

// The map goes to the -o file, created only now that the masks and the nodelist are
// known to be good, or else to standard output. The nodelist itself is refused as the
// output before anything is emptied: writing the map over it would destroy the input
// being read.
std::unique_ptr<map_writer> open_output(const TSettings& set, const nodelist_reader& nodelist,
                                        TFileOpener& files, std::ostream& out, std::ostream& err) {
  // The buffer is not cleared first: only the bytes written into it are ever read.
  auto writer = std::make_unique_for_overwrite<map_writer>();
  writer->err = &err;
  if (set.output_path) {
    writer->name = *set.output_path;
    writer->output = files.open_output(*set.output_path, nodelist.file.get());
    if (!writer->output) {
      fatal_error(err, format_text("Can't create %s", set.output_path->c_str()));
    }
    if (!set.quiet) {
      err << format_text("Writing output map to: %s\n", set.output_path->c_str());
    }
  } else {
    writer->name = "standard output";
    writer->output = std::make_unique<TStreamOutput>(out);
  }
  return writer;
}

// Hands every line to the scanner, showing the progress when the map goes to a file.
void scan_nodelist(nodelist_reader& reader, const TSettings& set, const mask_list& masks,
                   map_writer& writer, std::ostream& err) {
  scan_context context;
  context.host_entries = set.host_entries;
  context.masks = &masks;
  context.writer = &writer;
  context.err = &err;

  // Progress goes with a map file only, and needs the size of a regular nodelist.
  bool show_progress = !set.quiet && set.output_path && reader.regular && reader.file_size > 0;
  int64_t shown = 0;
  // The scan ends at the first line of length 0, or where the reader ends.
  read_line(reader, [&](std::string_view line) {
    if (line.empty()) return false;
    if (show_progress) {
      int64_t percent = 100 * reader.bytes_read / reader.file_size;
      if (percent != shown) {
        err << format_text("%d%%\r", static_cast<int>(percent));
        shown = percent;
      }
    }
    process_line(context, line);
    return true;
  });
  if (reader_status != READER_END_OF_DATA) {
    fatal_error(err, format_text("Nodelist processing error #%d\n", reader_status));
  }
}

void run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         TFileOpener& files, std::unique_ptr<map_writer>& writer) {
  err << BANNER;
  const TSettings set = read_command_line(args, err);

  mask_list masks;
  for (const std::string& mask : set.masks) add_mask(masks, mask, set.quiet, err);

  TReaderGuard nodelist;
  nodelist.reader = open_nodelist(files.open_input(set.nodelist_path));
  if (nodelist.reader == nullptr) {
    fatal_error(err, format_text("Can't open %s", set.nodelist_path.c_str()));
  }
  if (!set.quiet) err << format_text("Processing nodelist: %s\n", set.nodelist_path.c_str());

  writer = open_output(set, *nodelist.reader, files, out, err);
  scan_nodelist(*nodelist.reader, set, masks, *writer, err);

  end_map_line(*writer);
  close_nodelist(nodelist.reader);
  nodelist.reader = nullptr;
  close_map(*writer);
  if (!set.quiet) err << "Done.\n";
  err.flush();
}

}  // namespace

int varnholt_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TFileOpener& files) {
  reader_status = READER_OK;
  std::unique_ptr<map_writer> writer;
  int code = VARNHOLT_OK;
  bool out_of_memory = false;
  try {
    run(args, out, err, files, writer);
  } catch (const TRunEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const std::length_error&) {
    out_of_memory = true;  // a container asked for more than it can ever hold
  }
  if (out_of_memory) {
    err << VARNHOLT_OUT_OF_MEMORY_TEXT;
    code = VARNHOLT_FATAL;
  }
  // A run that ends in an error keeps on standard output the map written so far, and
  // abandons a map file.
  if (code != VARNHOLT_OK && writer) abandon_map(*writer);
  err.flush();
  return code;
}
