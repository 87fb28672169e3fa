// SPDX-License-Identifier: MIT
// The links of a fidogate configuration, read for rou check: the packet passwords of its
// passwd file and the NetMail commands of its packing file, the two files its main
// configuration (fidogate.conf) names.
//
// fidogate routes netmail to any address and writes the packets itself: a next hop is
// never refused. What makes it a link is its packet password ("packet NODE PASSWORD" in
// passwd, inserted in every packet fidogate makes for it) and the packing command that
// decides how its mail is packed (pack, rpack, fpack, dirpack in packing; the first that
// covers it, outside an EchoMail part). rpack and fpack put the mail into the archive of
// another node, which the mailer then sends there.
//
// The files: a keyword and its arguments a line, keywords in any case, arguments in double
// quotes where they hold blanks; a line whose first character other than a blank is '#'
// is a comment; "include FILE" (nested) in each of them. fidogate.conf names the files
// with Passwd and Packing (default: passwd and packing in the configuration folder) and
// may set ConfigDir (default: its own folder); in a file name %C is the configuration
// folder, a relative name is read from it. Another %-abbreviation names a folder that only
// fidogate's build knows: that file is not read, a note. Addresses in packing take
// fidogate's wildcards (* or all for a part and the parts after it, * alone for every
// address) and short forms after the address before them on the line ("2:5020/1 2 3").
//
// A fidogate.conf without an Address line is no fidogate configuration: the trouble, as
// are a file that cannot be read, one that is no text, and an include loop. An address
// rou cannot read is a note.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_opener.h"
#include "tosser_config.h"

struct TFidogatePassword {
  TConfigAddress address;
  TConfigPlace place;
};

// A NetMail packing command.
struct TFidogatePacking {
  std::string command;  // pack, rpack, fpack, dirpack, as written
  std::string archiver;
  // rpack and fpack: the node whose archive takes the mail.
  std::optional<TConfigAddress> target;
  std::vector<TConfigPattern> nodes;
  TConfigPlace place;
};

struct TFidogateConf {
  std::string passwd_file;   // as read; empty when rou cannot tell which (a note)
  std::string packing_file;  // as read; empty when rou cannot tell which (a note)
  std::vector<TFidogatePassword> packet_passwords;  // in file order
  std::vector<TFidogatePacking> packing;            // the NetMail commands in file order
  std::vector<TConfigNote> notes;
  // Set when the reading ended: the one-line message (the caller writes it, exits 2).
  std::optional<std::string> trouble;
};

// Reads fidogate.conf from the file name, then its passwd and packing files, through
// files. Throws only std::bad_alloc.
TFidogateConf read_fidogate_conf(TFileOpener& files, const std::string& name);

// The first NetMail packing command that covers the address; none when none does.
const TFidogatePacking* fidogate_packing_of(const TFidogateConf& conf,
                                            const TConfigAddress& address);
