// SPDX-License-Identifier: MIT
// Opening a route file; the reading procedure itself is the template in the header.
#include "route_file.h"

std::unique_ptr<TInputFile> open_route_file(TFileOpener& files, const std::string& name,
                                            const TRouteSettings& settings, TConsole& console) {
  std::unique_ptr<TInputFile> file = files.open_input(name);
  if (!file) {
    console.error_line("Error, can`t open file ", name);
    return nullptr;
  }
  constexpr const char* READING_FILE = "\376 Reading file ";
  if (settings.progress == TProgressStream::ERR) {
    console.error(READING_FILE, name, '\n');
  } else {
    console.out << READING_FILE << name << '\n';
    console.out.flush();
  }
  return file;
}
