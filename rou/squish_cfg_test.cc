// SPDX-License-Identifier: MIT
// The Squish reader of rou check on files in memory: the Password lines, comments, and what
// makes a file no Squish configuration.
#include "squish_cfg.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_files.h"

namespace {

std::string read_one(const std::string& text) {
  TMemoryFiles files;
  files.files["cfg"] = text;
  const TSquishCfg cfg = read_squish_cfg(files, "cfg");
  std::string s;
  for (const TSquishPassword& p : cfg.passwords) {
    s += std::to_string(p.place.line) + " " + config_address_text(p.address) + "\n";
  }
  for (const TConfigNote& n : cfg.notes)
    s += std::to_string(n.place.line) + " note: " + n.text + "\n";
  if (cfg.trouble) s += *cfg.trouble + "\n";
  return s;
}

TEST(SquishCfgRead, PasswordLines) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"Password lines in any case among other keywords; comments at the start and after a "
       "blank",
       "; Squish\nAddress 1:249/128\n;Password 1:249/1 x\nPassword      1:249/106.2     Boffo\n"
       "  password 1:225/1 Gnarly ; the hub\nPack Zip 1:24906/All 249/102\nPassword 1:1/1;x y\n",
       "4 1:249/106.2\n5 1:225/1\n7 note: Password 1:1/1;x: not an address rou reads\n"},
      {"addresses rou cannot read, and a Password without one",
       "Address 1:249/128\nPassword 249/106 x\nPassword\nPassword 1:249/All x\n",
       "2 note: Password 249/106: not an address rou reads\n3 note: Password without an address\n"
       "4 note: Password 1:249/All: not an address rou reads\n"},
      {"no Address line: no Squish configuration", "Password 1:249/106 x\n",
       "1 1:249/106\nrou: cfg: no Address line: not a Squish configuration\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_one(c.text));
  }
}

}  // namespace
