// SPDX-License-Identifier: MIT
// Opening a route file; the reading procedure itself is the template in the header.
#include "route_file.h"

std::unique_ptr<TFileSource> open_route_file(const std::string& name,
                                             const TRouteSettings& settings, TConsole& console) {
  auto file = open_for_reading(name);
  if (!file) {
    console.error_line("Error, can`t open file ", name);
    return nullptr;
  }
  if (settings.progress == TProgressStream::ERR) {
    console.error("\376 Reading file ", name, '\n');
  } else {
    console.out << "\376 Reading file " << name << '\n';
    console.out.flush();
  }
  return file;
}
