// SPDX-License-Identifier: MIT
// The configuration readers of rou check on files in memory: the addresses, the fidoconfig
// reading (links and includes in order, variables, conditions, what it cannot know, what
// the tosser refuses) and the CrashMail one, and the files that are no configuration.
#include "tosser_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crashmail_prefs.h"
#include "enigma_config.h"
#include "fidoconfig.h"
#include "fidogate_conf.h"
#include "memory_files.h"
#include "rou.h"
#include "sbbsecho_ini.h"
#include "scratch_dir.h"
#include "squish_cfg.h"
#include "tool_run.h"

namespace {

std::string kind_text(TConfigNoteKind kind) {
  switch (kind) {
    case TConfigNoteKind::UNRESOLVED:
      return "unresolved";
    case TConfigNoteKind::REFUSED:
      return "refused";
    case TConfigNoteKind::RELATIVE_INCLUDE:
      return "relative";
    case TConfigNoteKind::NO_ENDIF:
      return "no endif";
  }
  return "?";
}

std::string place_text(const TConfigPlace& place) {
  return place.file + ":" + std::to_string(place.line);
}

// The reading as one text, a line for each entry, then each note, then the trouble:
//   cfg:3 aka 2:5020/1 (link 0)     an address, "?" after it when conditional
//   cfg:5 include routes.inc rou    an include, "rou" for the file rou writes
//   cfg:2 refused: aka before any link
std::string summary(const TFidoconfig& config) {
  std::string s;
  for (const TFidoEntry& e : config.entries) {
    s += place_text(e.place);
    if (e.kind == TFidoEntry::TKind::INCLUDE) {
      s += " include " + e.file + (e.routes ? " rou" : "");
    } else {
      s += " aka " + (e.address ? config_address_text(*e.address) : std::string("none")) +
           " (link " + std::to_string(e.link) + ")";
    }
    s += e.conditional ? "?\n" : "\n";
  }
  for (const TConfigNote& n : config.notes) {
    s += place_text(n.place) + " " + kind_text(n.kind) + ": " + n.text + "\n";
  }
  if (config.trouble) s += *config.trouble + "\n";
  return s;
}

std::string summary(const TCrashmailPrefs& prefs) {
  std::string s;
  for (const TCrashmailAddress& a : prefs.akas) {
    s += std::to_string(a.line) + " AKA " + config_address_text(a.address) + "\n";
  }
  for (const TCrashmailAddress& a : prefs.nodes) {
    s += std::to_string(a.line) + " NODE " + config_address_text(a.address) + "\n";
  }
  if (prefs.routes_line) s += std::to_string(*prefs.routes_line) + " rou\n";
  for (const TConfigNote& n : prefs.notes) {
    s += place_text(n.place) + " " + kind_text(n.kind) + ": " + n.text + "\n";
  }
  if (prefs.trouble) s += *prefs.trouble + "\n";
  return s;
}

TFidoconfigSettings settings_with(std::string routes_file = "") {
  TFidoconfigSettings settings;
  settings.os = "UNIX";
  settings.routes_file = std::move(routes_file);
  return settings;
}

std::string read_one(const std::string& text,
                     const TFidoconfigSettings& settings = settings_with()) {
  TMemoryFiles files;
  files.files["cfg"] = text;
  return summary(read_fidoconfig(files, "cfg", settings));
}

TEST(ConfigAddress, ReadsOnlyTheFullForm) {
  struct Case {
    const char* text;
    const char* want;  // config_address_text, or "" for none
  };
  const Case cases[] = {
      {"2:5020/1042", "2:5020/1042"},
      {"2:5020/1042.0", "2:5020/1042"},
      {"2:5020/1042.7", "2:5020/1042.7"},
      {"2:5020/1042@fidonet", "2:5020/1042@fidonet"},
      {"1:1/0.65535@f-n.2_x", "1:1/0.65535@f-n.2_x"},
      {"02:05020/01", "2:5020/1"},
      {"0:0/0", "0:0/0"},
      {"2:5020/65536", ""},
      {"2:5020/99999999999", ""},
      {"5020/1042", ""},
      {"2:5020", ""},
      {"2:5020/*", ""},
      {"2:5020/1042.", ""},
      {"2:5020/1042@", ""},
      {"2:5020/1042@fido net", ""},
      {"2:5020/1042 ", ""},
      {" 2:5020/1042", ""},
      {"+2:5020/1042", ""},
      {"2:5020/1042.1.2", ""},
      {"\"2:5020/1042\"", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TConfigAddress> a = parse_config_address(c.text);
    EXPECT_EQ(c.want, a ? config_address_text(*a) : std::string());
  }
  EXPECT_TRUE(
      same_system(*parse_config_address("2:5020/1@a"), *parse_config_address("2:5020/1.0")));
  EXPECT_FALSE(same_system(*parse_config_address("2:5020/1"), *parse_config_address("2:5020/1.1")));
}

// The wildcard patterns of SBBSecho's sections and fidogate's commands: a wildcard part
// takes the parts after it, a short form the parts before it from the address before.
TEST(ConfigPattern, WildcardsAndShortForms) {
  auto text = [](const std::optional<TConfigPattern>& p) {
    if (!p) return std::string("none");
    auto part = [](int32_t n) { return n == CONFIG_ANY ? std::string("*") : std::to_string(n); };
    return part(p->zone) + ":" + part(p->net) + "/" + part(p->node) + "." + part(p->point);
  };
  const TConfigPattern context{2, 5020, 1, 0};
  struct Case {
    const char* text;
    const char* want;  // without a context, then with 2:5020/1
  };
  const Case cases[] = {
      {"ALL", "*:*/*.* *:*/*.*"},
      {"all", "*:*/*.* *:*/*.*"},
      {"2:ALL", "2:*/*.* 2:*/*.*"},
      {"2:5020/ALL", "2:5020/*.* 2:5020/*.*"},
      {"2:5020/1.ALL", "2:5020/1.* 2:5020/1.*"},
      {"2:5020/1", "2:5020/1.0 2:5020/1.0"},
      {"2:5020/1.7", "2:5020/1.7 2:5020/1.7"},
      {"2:ALL/7", "none none"},
      {"2:ALL/ALL.ALL", "2:*/*.* 2:*/*.*"},
      {"5030/2", "none 2:5030/2.0"},
      {"3", "none 2:5020/3.0"},
      {"3.4", "none 2:5020/3.4"},
      {".4", "none 2:5020/1.4"},
      {"ALL/2", "none none"},
      {"ALL/ALL", "none 2:*/*.*"},
      {"2:5020", "none none"},
      {"2:5020/", "none none"},
      {"2:/1", "none none"},
      {"2:5020/x", "none none"},
      {"2:5020/65536", "none none"},
      {"", "none none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, text(parse_config_pattern(c.text, "ALL")) + " " +
                          text(parse_config_pattern(c.text, "ALL", "", &context)));
  }
  // fidogate's two wildcards; a context with a wildcard gives no parts.
  EXPECT_EQ("2:*/*.*", text(parse_config_pattern("2:*", "*", "all")));
  EXPECT_EQ("2:5020/*.*", text(parse_config_pattern("2:5020/all", "*", "all")));
  const TConfigPattern wild{2, CONFIG_ANY, CONFIG_ANY, CONFIG_ANY};
  EXPECT_EQ("none", text(parse_config_pattern("7", "*", "all", &wild)));
}

// The headers the readers know are the first lines that rou export writes.
TEST(ConfigHeaders, AreTheFirstLinesOfRouExport) {
  TScratchDir dir;
  const std::string file = dir.write("r.rou", "2:5020/1 2:5020/All\n");
  const TToolRun hpt = run_tool(rou_run, {"export", "--to", "hpt", file});
  const TToolRun crashmail =
      run_tool(rou_run, {"export", "--to", "crashmail", "--aka", "2:5020/50", file});
  EXPECT_EQ(std::string(ROU_HPT_HEADER) + "\n", hpt.out.substr(0, hpt.out.find('\n') + 1));
  EXPECT_EQ(std::string(ROU_CRASHMAIL_HEADER) + "\n",
            crashmail.out.substr(0, crashmail.out.find('\n') + 1));
}

// The links and includes of one file: the lines of the keywords rou reads, in any case,
// among those it passes over.
TEST(FidoconfigRead, LinksInOrderAmongOtherKeywords) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"links and their akas",
       "address 2:5020/50\nlink Hub One\naka 2:5020/1\npassword x\n"
       "LINK two\n  AKA   2:5020/2.0\t\nechoarea X /x 2:5020/1\n",
       "cfg:3 aka 2:5020/1 (link 0)\ncfg:6 aka 2:5020/2 (link 1)\n"},
      {"a later aka of a block replaces its address, after another keyword too",
       "link a\naka 2:5020/1\nechoarea X /x\naka 2:5020/3\n",
       "cfg:2 aka 2:5020/1 (link 0)\ncfg:4 aka 2:5020/3 (link 0)\n"},
      {"comments: at the start, after a blank; not inside a word",
       "# link x\nlink a # the hub\naka 2:5020/1 # hub\nlink b#c\naka 2:5020/2#x\n",
       "cfg:3 aka 2:5020/1 (link 0)\ncfg:5 aka none (link 1)\n"
       "cfg:5 unresolved: the aka 2:5020/2#x: not an address rou reads\n"},
      {"commentChar changes the comment character; an invalid one is passed over",
       "commentChar ;\nlink a ; x\naka 2:5020/1 ; x\n# not a comment now\ncommentChar x\n"
       "link b\naka 2:5020/2 ; c\n",
       "cfg:3 aka 2:5020/1 (link 0)\ncfg:7 aka 2:5020/2 (link 1)\n"},
      {"0xFE and blanks before a keyword", "link a\n\xFE aka 2:5020/1\n",
       "cfg:2 aka 2:5020/1 (link 0)\n"},
      {"unknown keywords and keywords that merely begin with link or aka",
       "linkGrp x\nlinker y\nakas 2:5020/9\nfooBar baz\nlink a\naka 2:5020/1\n",
       "cfg:6 aka 2:5020/1 (link 0)\n"},
      {"linkdefaults: a link takes their aka; destroy forgets it",
       "linkdefaults\naka 2:5020/9\nlinkdefaults end\nlink a\nlink b\naka 2:5020/2\n"
       "linkdefaults destroy\nlink c\n",
       "cfg:4 aka 2:5020/9 (link 0)\ncfg:5 aka 2:5020/9 (link 1)\ncfg:6 aka 2:5020/2 (link 1)\n"},
      {"the tosser refuses an aka before any link and a link without a name",
       "aka 2:5020/1\nlink\nlinkdefaults later\n",
       "cfg:1 refused: aka before any link\ncfg:2 refused: link without a name\n"
       "cfg:3 refused: linkdefaults takes begin, end or destroy\n"},
      {"an address rou cannot read is no guess", "link a\naka 5020/1\naka\n",
       "cfg:2 aka none (link 0)\ncfg:3 aka none (link 0)\n"
       "cfg:2 unresolved: the aka 5020/1: not an address rou reads\n"
       "cfg:3 unresolved: the aka : not an address rou reads\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_one(c.text));
  }
}

// Variables are put in where rou knows them; what it cannot know is a note, and a command
// in backquotes is never run.
TEST(FidoconfigRead, VariablesAndCommands) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"set, in any case, with quotes and blanks",
       "set Hub = 2:5020/1\nset two=\"2:5020/2\"\nlink a\naka [hub]\nlink b\naka [TWO]\n",
       "cfg:4 aka 2:5020/1 (link 0)\ncfg:6 aka 2:5020/2 (link 1)\n"},
      {"the tosser's own variables and the escapes",
       "if [module]==hpt\nif [OS]==UNIX\nlink a\naka 2:5020/1\nendif\nendif\n"
       "set n=[[]\ninclude x[n][#]\n",
       "cfg:4 aka 2:5020/1 (link 0)\ncfg:8 include x[#\n"
       "cfg:8 relative: the relative include name x[#: the tosser reads it from the folder it runs "
       "in\n"
       "rou: cfg:8: cannot read x[#: No such file or directory\n"},
      {"a variable the configuration does not set: the tosser's environment is not known",
       "link a\naka 2:5020/[NODE]\n",
       "cfg:2 aka none (link 0)\n"
       "cfg:2 unresolved: the aka depends on [NODE]: the link's address is unknown\n"},
      {"set to nothing unsets", "set x=1\nset x=\nlink a\naka 2:5020/[x]\n",
       "cfg:4 aka none (link 0)\n"
       "cfg:4 unresolved: the aka depends on [x]: the link's address is unknown\n"},
      {"a command is never run", "link a\naka `echo 2:5020/1`\n",
       "cfg:2 aka none (link 0)\n"
       "cfg:2 unresolved: the aka depends on `echo 2:5020/1`: the link's address is unknown\n"},
      {"a variable or command that gives the keyword",
       "set k=link\n[k] a\n`echo aka` 2:5020/1\n`cat more`\n",
       "cfg:3 unresolved: the keyword depends on `echo aka`: not read\n"
       "cfg:4 unresolved: the keyword depends on `cat more`: not read\n"},
      {"a bracket or backquote without its end is a character", "link a[\naka 2:5020/1\nlink `b\n",
       "cfg:2 aka 2:5020/1 (link 0)\n"},
      {"the comment is cut before variables are put in", "set h=#\nlink a [h]\naka 2:5020/1 [h]x\n",
       "cfg:3 aka none (link 0)\ncfg:3 unresolved: the aka 2:5020/1 #x: not an address rou "
       "reads\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_one(c.text));
  }

  // With the tosser's environment given, a variable is looked up there, and one that is
  // absent is empty, as the tosser has it.
  TFidoconfigSettings settings = settings_with();
  settings.environment = std::map<std::string, std::string>{{"NODE", "1"}};
  EXPECT_EQ("cfg:2 aka 2:5020/1 (link 0)\ncfg:3 aka 2:5020/1 (link 0)\n",
            read_one("link a\naka 2:5020/[NODE]\naka 2:5020/1[node]\n", settings));

  // On Windows the tosser runs no commands: backquotes are characters there.
  settings = settings_with();
  settings.os = "WIN";
  EXPECT_EQ(
      "cfg:2 aka none (link 0)\ncfg:2 unresolved: the aka `2:5020/1`: not an address rou reads\n",
      read_one("link a\naka `2:5020/1`\n", settings));

  // A real command that would leave a file: it is not there afterwards.
  TScratchDir dir;
  const std::string mark = dir.file("ran");
  read_one("link a\naka `touch " + mark + "`\nset x=`touch " + mark + "`\nif `touch " + mark +
           "`==1\nendif\ninclude `touch " + mark + "`\n");
  EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(FidoconfigRead, Conditions) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"if, elseif, else on known values, in any case, nested; quotes are compared",
       "set a=1\nif [a]==1\nlink one\naka 2:5020/1\nelse\nlink two\naka 2:5020/2\nendif\n"
       "IF [module]!=HPT\nlink three\nELSEIF [OS]==unix\nlink four\naka 2:5020/4\nELSE\n"
       "link five\nENDIF\n"
       "if not [a]==2\n if [a]==1\n  link six\n  aka 2:5020/6\n endif\nendif\n"
       "if \"[a]\"==1\nlink seven\nendif\n",
       "cfg:4 aka 2:5020/1 (link 0)\ncfg:13 aka 2:5020/4 (link 1)\ncfg:20 aka 2:5020/6 (link 2)\n"},
      {"ifdef and ifndef",
       "ifdef module\nlink a\naka 2:5020/1\nendif\nifndef module\nlink b\naka 2:5020/2\nendif\n"
       "ifdef zzz\n",
       "cfg:3 aka 2:5020/1 (link 0)\n"
       "cfg:9 unresolved: the condition depends on the variable zzz: both branches read\n"
       "cfg:9 no endif: an if that no endif closes\n"},
      {"a condition rou cannot know: both branches, marked",
       "if [HOST]==a\nlink a\naka 2:5020/1\nelse\nlink b\naka 2:5020/2\nendif\nlink c\naka "
       "2:5020/3\n",
       "cfg:3 aka 2:5020/1 (link 0)?\ncfg:6 aka 2:5020/2 (link 1)?\ncfg:9 aka 2:5020/3 (link 2)\n"
       "cfg:1 unresolved: the condition depends on [HOST]: both branches read\n"},
      {"an elseif after a branch that may have been taken",
       "if [HOST]==a\nelseif 1==1\nlink b\naka 2:5020/2\nelse\nlink c\naka 2:5020/3\nendif\n",
       "cfg:4 aka 2:5020/2 (link 0)?\n"
       "cfg:1 unresolved: the condition depends on [HOST]: both branches read\n"},
      {"a set inside such a branch makes the variable unknown",
       "if `hostname`==a\nset n=1\nendif\nlink a\naka 2:5020/[n]\n",
       "cfg:5 aka none (link 0)\n"
       "cfg:1 unresolved: the condition depends on `hostname`: both branches read\n"
       "cfg:5 unresolved: the aka depends on [n]: the link's address is unknown\n"},
      {"pattern comparisons are not evaluated", "if [OS]=~UN*\nlink a\naka 2:5020/1\nendif\n",
       "cfg:3 aka 2:5020/1 (link 0)?\n"
       "cfg:1 unresolved: rou does not evaluate the pattern comparisons =~ and !~: both branches "
       "read\n"},
      {"the tosser refuses misplaced branches and bad expressions",
       "else\nendif\nelif 1==1\nif 1=1\nelse\nelse\nendif\nifdef\nifdef [x]\nendif\n",
       "cfg:1 refused: misplaced else\ncfg:2 refused: misplaced endif\n"
       "cfg:3 refused: misplaced elseif\ncfg:4 refused: an if without ==, !=, =~ or !~\n"
       "cfg:6 refused: misplaced else\n"
       "cfg:9 unresolved: the condition depends on [x]: both branches read\n"},
      {"lines that only begin like a condition are read as such, as the tosser does",
       "if [OS]==UNIX\nlink a\nelsewhere\nlink b\nendifx\nlink c\naka 2:5020/3\n",
       "cfg:7 aka 2:5020/3 (link 1)\n"},
      {"a condition rou cannot know inside a branch not read is no note",
       "if 1==2\nif [HOST]==a\nlink a\nendif\nelseif [HOST]==b\nendif\n",
       "cfg:5 unresolved: the condition depends on [HOST]: both branches read\n"},
      {"a false branch hides set, include and commentChar",
       "if 1==2\nset x=1\ninclude nothing\ncommentChar ;\nendif\nlink a ; b\naka 2:5020/1\n",
       "cfg:7 aka 2:5020/1 (link 0)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, read_one(c.text));
  }
}

// A configuration of several files: the links and include sites in the order the tosser
// reads them, conditions that span files, the file rou writes found by its first line or
// by its name.
TEST(FidoconfigRead, IncludesInReadingOrder) {
  TMemoryFiles files;
  files.files["/etc/fido/config"] =
      "address 2:5020/50\n"
      "include /etc/fido/links\n"
      "include /etc/fido/routes.inc\n"
      "link late\n"
      "aka 2:5020/1042\n";
  files.files["/etc/fido/links"] =
      "link hub\n"
      "aka 2:5020/1\n"
      "if [module]==hpt\n"
      "include [configdir]more\n";
  files.files["/etc/fido/more"] =
      "link other\n"
      "aka 2:5020/2\n"
      "endif\n";
  files.files["/etc/fido/routes.inc"] = std::string(ROU_HPT_HEADER) + "\nroute crash 2:5020/1 *\n";

  const TFidoconfig config = read_fidoconfig(files, "/etc/fido/config", settings_with());
  EXPECT_EQ(
      "/etc/fido/config:2 include /etc/fido/links\n"
      "/etc/fido/links:2 aka 2:5020/1 (link 0)\n"
      "/etc/fido/links:4 include /etc/fido/more\n"
      "/etc/fido/more:2 aka 2:5020/2 (link 1)\n"
      "/etc/fido/config:3 include /etc/fido/routes.inc rou\n"
      "/etc/fido/config:5 aka 2:5020/1042 (link 2)\n",
      summary(config));
  ASSERT_EQ(3u, config.links.size());
  EXPECT_EQ("late", config.links[2].name);
  EXPECT_EQ((TConfigPlace{"/etc/fido/config", 4}), config.links[2].place);

  // What hpt has defined when it reads rou's statements, and at the end.
  const std::optional<size_t> at = routes_include(config);
  ASSERT_EQ(4u, at);
  const auto before = link_addresses_at(config, *at);
  ASSERT_EQ(3u, before.size());
  EXPECT_EQ("2:5020/1", config_address_text(*before[0]));
  EXPECT_EQ("2:5020/2", config_address_text(*before[1]));
  EXPECT_FALSE(before[2]);
  EXPECT_EQ("2:5020/1042", config_address_text(*link_addresses_at(config, 99)[2]));

  // Named by the caller, the file rou writes is not opened: it need not be there yet.
  files.files.erase("/etc/fido/routes.inc");
  files.opened.clear();
  TFidoconfigSettings named = settings_with("/etc/fido/./routes.inc");
  const TFidoconfig by_name = read_fidoconfig(files, "/etc/fido/config", named);
  EXPECT_EQ(summary(config), summary(by_name));
  EXPECT_EQ((std::vector<std::string>{"/etc/fido/config", "/etc/fido/links", "/etc/fido/more"}),
            files.opened);
  EXPECT_TRUE(files.created.empty());

  // A file whose first line is not rou's is read as configuration.
  files.files["/etc/fido/routes.inc"] = "link x\naka 2:5020/9\n";
  const TFidoconfig not_rou = read_fidoconfig(files, "/etc/fido/config", settings_with());
  EXPECT_FALSE(routes_include(not_rou));
  EXPECT_EQ(4u, not_rou.links.size());
}

TEST(FidoconfigRead, IncludeNamesAndLoops) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // the first is read
    const char* want;
  };
  const Case cases[] = {
      {"a relative name is read from the tosser's folder: here rou's own",
       {{"cfg", "include sub/links\n"}, {"sub/links", "link a\naka 2:5020/1\n"}},
       "cfg:1 include sub/links\nsub/links:2 aka 2:5020/1 (link 0)\n"
       "cfg:1 relative: the relative include name sub/links: the tosser reads it from the folder "
       "it runs in\n"},
      {"an include that cannot be read",
       {{"cfg", "link a\ninclude /x/missing\n"}},
       "cfg:2 include /x/missing\nrou: cfg:2: cannot read /x/missing: No such file or directory\n"},
      {"a file included twice: the tosser refuses its configuration",
       {{"/c", "include /a\ninclude /b\n"}, {"/a", "link a\n"}, {"/b", "include /a\n"}},
       "/c:1 include /a\n/c:2 include /b\n/b:1 refused: /a is included more than once\n"},
      {"each branch of a condition rou cannot know includes one file",
       {{"/c", "if [HOST]==a\ninclude /a\nelse\ninclude /a\nendif\n"}, {"/a", "link a\n"}},
       "/c:2 include /a?\n"
       "/c:1 unresolved: the condition depends on [HOST]: both branches read\n"},
      {"an include loop",
       {{"/c", "include /a\n"}, {"/a", "include /./c\n"}},
       "/c:1 include /a\nrou: /a:1: the include of /./c makes a loop\n"},
      {"a file that includes itself",
       {{"/c", "link a\ninclude /x/../c\n"}},
       "rou: /c:2: the include of /x/../c makes a loop\n"},
      {"an include without a name, and the keyword glued to its name",
       {{"/c", "include\ninclude/a\n"}, {"/a", "link a\naka 2:5020/1\n"}},
       "/c:2 include /a\n/a:2 aka 2:5020/1 (link 0)\n/c:1 refused: include without a file name\n"},
      {"an include name rou cannot know",
       {{"/c", "include /[where]/links\n"}},
       "/c:1 unresolved: the include name depends on [where]: not read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryFiles files;
    for (const auto& [name, text] : c.files) files.files[name] = text;
    EXPECT_EQ(c.want, summary(read_fidoconfig(files, c.files.front().first, settings_with())));
  }

  // With the tosser's folder given, relative names are read there, without a note.
  TMemoryFiles files;
  files.files["/srv/cfg"] = "include links\n";
  files.files["/home/fido/links"] = "link a\naka 2:5020/1\n";
  TFidoconfigSettings settings = settings_with();
  settings.tosser_folder = "/home/fido";
  EXPECT_EQ("/srv/cfg:1 include /home/fido/links\n/home/fido/links:2 aka 2:5020/1 (link 0)\n",
            summary(read_fidoconfig(files, "/srv/cfg", settings)));

  // A deep chain of distinct files ends as trouble, not as a deep stack.
  TMemoryFiles deep;
  for (int i = 0; i < 100; ++i) {
    deep.files["/f" + std::to_string(i)] = "include /f" + std::to_string(i + 1) + "\n";
  }
  const TFidoconfig chain = read_fidoconfig(deep, "/f0", settings_with());
  EXPECT_EQ("rou: /f64:1: includes nested more than 64 deep", chain.trouble.value_or(""));
}

// Files that are no text configuration, of both tossers: one message, and nothing written.
TEST(TosserConfigRead, RefusesWhatIsNoTextConfiguration) {
  struct Case {
    const char* what;
    std::string text;
    const char* want;
  };
  const std::string long_line = "; " + std::string(1 << 20, 'x') + "\n; end\n";
  const Case cases[] = {
      {"a NUL byte", std::string("; one\n; two\0\n", 13),
       "rou: f:2: the byte 0x00: not a text configuration"},
      {"an end-of-file mark", "; one\n\x1A\n", "rou: f:2: the byte 0x1A: not a text configuration"},
      {"an end-of-file mark inside a line", "; one\n; two\x1A",
       "rou: f:2: the byte 0x1A: not a text configuration"},
      {"binary garbage",
       "\x7F"
       "ELF\x02\x01\x01",
       "rou: f:1: the byte 0x02: not a text configuration"},
      {"carriage returns and tabs are text", "\t; one\r\n; two\r\n", ""},
      {"a line of a megabyte", long_line, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryFiles files;
    files.files["f"] = c.text;
    EXPECT_EQ(c.want, read_fidoconfig(files, "f", settings_with()).trouble.value_or(""));
    EXPECT_EQ(c.want, read_crashmail_prefs(files, "f").trouble.value_or(""));
    if (*c.want != '\0') {
      EXPECT_EQ(c.want, read_sbbsecho_ini(files, "f").trouble.value_or(""));
      EXPECT_EQ(c.want, read_fidogate_conf(files, "f").trouble.value_or(""));
      EXPECT_EQ(c.want, read_squish_cfg(files, "f").trouble.value_or(""));
      EXPECT_EQ(c.want, read_enigma_config(files, "f").trouble.value_or(""));
    }
    EXPECT_TRUE(files.created.empty());
  }

  TMemoryFiles files;
  EXPECT_EQ("rou: cannot read none: No such file or directory",
            read_fidoconfig(files, "none", settings_with()).trouble.value_or(""));
  EXPECT_EQ("rou: cannot read none: No such file or directory",
            read_crashmail_prefs(files, "none").trouble.value_or(""));
  TScratchDir dir;
  EXPECT_EQ(
      "rou: cannot read " + dir.path().string() + ": Is a directory",
      read_fidoconfig(system_files(), dir.path().string(), settings_with()).trouble.value_or(""));
}

TEST(CrashmailPrefsRead, AkasNodesAndRouLines) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"AKA and NODE lines in any case, quoted or not, with comments and blanks",
       "; CrashMail\nSYSOP \"Me\"\n\n  aka 2:5020/50.0\nAKA \"2:5020/51\" trailing\n"
       "NODE 2:5020/1 \"ZIP\" \"\" PACKNETMAIL\n\tnode\t2:5020/2.3 \"\" \"secret\"\n",
       "4 AKA 2:5020/50\n5 AKA 2:5020/51\n6 NODE 2:5020/1\n7 NODE 2:5020/2.3\n"},
      {"rou's lines under its header",
       "AKA 2:5020/50\n; netmail routes, written by rou export: do not edit, the next export "
       "replaces them\nROUTE \"2:5021/*.*\" \"2:5020/1\" 2:5020/50\nAKA 2:5020/52\n",
       "1 AKA 2:5020/50\n4 AKA 2:5020/52\n2 rou\n"},
      {"addresses CrashMail refuses, or that rou cannot read",
       "AKA 2:5020/50@fidonet\nAKA\nAKA 5020/50\nNODE 2:5020/1\nNODE 2:5020/2 \"\"\n"
       "NODE 2:5020/* \"\" \"\"\n",
       "f:1 refused: AKA 2:5020/50@fidonet: an address with a domain\n"
       "f:2 refused: AKA without an address\n"
       "f:3 unresolved: AKA 5020/50: not an address rou reads\n"
       "f:4 refused: NODE without a packer and a packet password\n"
       "f:5 refused: NODE without a packer and a packet password\n"
       "f:6 unresolved: NODE 2:5020/*: not an address rou reads\n"},
      {"a keyword CrashMail does not know", "AKA 2:5020/50\n# comment\n",
       "1 AKA 2:5020/50\nrou: f:2: the keyword #: not a CrashMail configuration\n"},
      {"a fidoconfig is no CrashMail configuration", "link hub\naka 2:5020/1\n",
       "rou: f:1: the keyword link: not a CrashMail configuration\n"},
      {"an empty quoted keyword", "\"\" x\n",
       "rou: f:1: the keyword : not a CrashMail configuration\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryFiles files;
    files.files["f"] = c.text;
    EXPECT_EQ(c.want, summary(read_crashmail_prefs(files, "f")));
  }
}

}  // namespace
