// SPDX-License-Identifier: MIT
// rou check: what a route file holds that decides nothing, and, with a tosser's
// configuration, every next hop that the tosser would refuse or send elsewhere than a
// link. Each finding is one line, "FILE:LINE: what", with the file and line it comes from.
#pragma once

#include <string>

#include "console.h"
#include "file_opener.h"
#include "route_table.h"

enum class TTosser { NONE, HPT, CRASHMAIL, SBBSECHO, FIDOGATE, SQUISH, ENIGMA };

struct TCheckSettings {
  TTosser tosser = TTosser::NONE;
  std::string config;   // the tosser's configuration file (fidogate: fidogate.conf)
  std::string include;  // hpt: the file rou writes, as the configuration includes it
  const TAddress* aka = nullptr;
};

// The findings of the route file name, read into table and decided, and, when a tosser is
// named, of its configuration settings.config, read now, go to standard output. Returns 0
// when there is none, 1 when there are, 2 (the message written to standard error, nothing
// to standard output) when the configuration cannot be read or is none of that tosser.
int check_routes(const TCheckSettings& settings, const std::string& name, TRouteTable& table,
                 TFileOpener& files, TConsole& console);
