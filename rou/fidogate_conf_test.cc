// SPDX-License-Identifier: MIT
// The fidogate reader of rou check on files in memory: fidogate.conf naming its files, the
// packet passwords, the NetMail packing commands and the one that covers an address.
#include "fidogate_conf.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "memory_files.h"

namespace {

std::string pattern_text(const TConfigPattern& p) {
  auto part = [](int32_t n) { return n == CONFIG_ANY ? std::string("*") : std::to_string(n); };
  return part(p.zone) + ":" + part(p.net) + "/" + part(p.node) + "." + part(p.point);
}

// The reading as one text: the files, a line per packet password and packing command, the
// notes, the trouble.
//   passwd:2 packet 2:5020/1
//   packing:4 rpack zip for 2:5020/1: 2:5020/2.0 2:5020/*.*
std::string summary(const TFidogateConf& c) {
  std::string s = "files " + c.passwd_file + " " + c.packing_file + "\n";
  for (const TFidogatePassword& p : c.packet_passwords) {
    s += p.place.file + ":" + std::to_string(p.place.line) + " packet " +
         config_address_text(p.address) + "\n";
  }
  for (const TFidogatePacking& p : c.packing) {
    s += p.place.file + ":" + std::to_string(p.place.line) + " " + p.command + " " + p.archiver;
    if (p.target) s += " for " + config_address_text(*p.target);
    s += ":";
    for (const TConfigPattern& n : p.nodes) s += " " + pattern_text(n);
    s += "\n";
  }
  for (const TConfigNote& n : c.notes) {
    s += n.place.file + ":" + std::to_string(n.place.line) + " note: " + n.text + "\n";
  }
  if (c.trouble) s += *c.trouble + "\n";
  return s;
}

std::string read_files(const std::vector<std::pair<std::string, std::string>>& files) {
  TMemoryFiles memory;
  for (const auto& [name, text] : files) memory.files[name] = text;
  return summary(read_fidogate_conf(memory, files.front().first));
}

TEST(FidogateConfRead, TheFilesItNamesAndWhatTheyHold) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"the default files beside fidogate.conf; contexts, comments, quotes and includes",
       {{"/etc/fg/fidogate.conf", "# FIDOGATE\n  # indented comment\nADDRESS 2:5020/50\n"},
        {"/etc/fg/passwd",
         "uplink 2:5020/1 X AreaMgr\npacket 2:5020/1 X\n  PACKET \"2:5020/2.3\" Y\n"
         "af 2:5020/3 X 1 A \"Sysop\"\ninclude more\n"},
        {"/etc/fg/more", "packet 2:5020/4@fidonet Z\n"},
        {"/etc/fg/packing",
         "arc zip \"/usr/bin/zip -gkj %s %s\"\npack zip 2:5020/1 2 3.1 .2 4.*\nEchoMail\n"
         "pack noarc *\nNetMail\nrpack zip 2:5020/9 2:5030/* 5040/all\n"
         "fpack arj 1:1/1 2:*\ndirpack /out zip 3:all\ndirmove /out 4:*\n"}},
       "files /etc/fg/passwd /etc/fg/packing\n"
       "/etc/fg/passwd:2 packet 2:5020/1\n/etc/fg/passwd:3 packet 2:5020/2.3\n"
       "/etc/fg/more:1 packet 2:5020/4@fidonet\n"
       "/etc/fg/packing:2 pack zip: 2:5020/1.0 2:5020/2.0 2:5020/3.1 2:5020/3.2 2:5020/4.*\n"
       "/etc/fg/packing:6 rpack zip for 2:5020/9: 2:5030/*.* 2:5040/*.*\n"
       "/etc/fg/packing:7 fpack arj for 1:1/1: 2:*/*.*\n/etc/fg/packing:8 dirpack zip: 3:*/*.*\n"},
      {"Passwd and Packing named, %C the ConfigDir, a relative name in it, include in the conf",
       {{"fidogate.conf", "Address 2:5020/50\ninclude %C/names\n"},
        {"names", "ConfigDir /srv/fg\nPasswd %C/pw\nPacking pk\n"},
        {"/srv/fg/pw", "packet 2:5020/1 X\n"},
        {"/srv/fg/pk", "pack zip *\n"}},
       "files /srv/fg/pw /srv/fg/pk\n/srv/fg/pw:1 packet 2:5020/1\n"
       "/srv/fg/pk:1 pack zip: *:*/*.*\n"},
      {"a file named after a folder only fidogate's build knows is not read",
       {{"fidogate.conf", "Address 2:5020/50\nPasswd %V/passwd\n"}, {"packing", ""}},
       "files  packing\n"
       "fidogate.conf:2 note: the file name %V/passwd depends on %V, a folder of fidogate's "
       "build: not read\n"},
      {"addresses rou cannot read",
       {{"fidogate.conf", "Address 2:5020/50\n"},
        {"passwd", "packet 2:5020/* X\npacket\n"},
        {"packing", "pack zip 7\nrpack zip x 2:*\nrpack zip\npack zip 2:5020/1 x 8\n"}},
       "files passwd packing\npacking:1 pack zip:\npacking:4 pack zip: 2:5020/1.0 2:5020/8.0\n"
       "passwd:1 note: packet 2:5020/*: not an address rou reads\n"
       "passwd:2 note: packet without a node\n"
       "packing:1 note: pack 7: not an address rou reads\n"
       "packing:2 note: rpack for x: not an address rou reads\n"
       "packing:3 note: rpack without a node to pack for\n"
       "packing:4 note: pack x: not an address rou reads\n"},
      {"no Address: no fidogate configuration",
       {{"fidogate.conf", "packet 2:5020/1 X\n"}},
       "files  \nrou: fidogate.conf: no Address line: not a fidogate configuration\n"},
      {"a passwd file that is not there",
       {{"/c/fidogate.conf", "Address 2:5020/50\n"}},
       "files /c/passwd \nrou: cannot read /c/passwd: No such file or directory\n"},
      {"an include loop",
       {{"fidogate.conf", "Address 2:5020/50\ninclude fidogate.conf\n"}},
       "files  \nrou: fidogate.conf:2: the include of fidogate.conf makes a loop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_files(c.files));
  }
}

// The first NetMail command that covers an address decides, in the file's order.
TEST(FidogateConfRead, TheFirstPackingCommandThatCoversAnAddress) {
  TMemoryFiles files;
  files.files["fidogate.conf"] = "Address 2:5020/50\n";
  files.files["passwd"] = "";
  files.files["packing"] =
      "pack noarc 2:5020/1.*\nrpack zip 2:5020/9 2:5020/*\npack zip 2:*\nfpack zip 1:1/1 *\n";
  const TFidogateConf conf = read_fidogate_conf(files, "fidogate.conf");
  ASSERT_FALSE(conf.trouble);
  const std::pair<const char*, uint32_t> cases[] = {
      {"2:5020/1", 1},   {"2:5020/1.5", 1}, {"2:5020/7", 2},
      {"2:5020/7.1", 2}, {"2:5030/1", 3},   {"3:1/1", 4},
  };
  for (const auto& [address, line] : cases) {
    SCOPED_TRACE(address);
    const TFidogatePacking* p = fidogate_packing_of(conf, *parse_config_address(address));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(line, p->place.line);
  }
  files.files["packing"] = "pack zip 2:5020/1\n";
  EXPECT_EQ(nullptr, fidogate_packing_of(read_fidogate_conf(files, "fidogate.conf"),
                                         *parse_config_address("2:5020/1.1")));
}

}  // namespace
