// SPDX-License-Identifier: MIT
// The tossers' models on small fragments written as their manuals write them: for each
// address, the next hop the tosser's documented rule gives ("-" for none).
#include "tosser_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using TNextHop = std::optional<TModelAddress> (*)(std::string_view, const TModelAddress&);

struct THopCase {
  const char* address;
  const char* want;  // the next hop, "-" for none
};

std::string hop_text(const std::optional<TModelAddress>& hop) {
  return hop ? model_address_text(*hop) : "-";
}

template <size_t N>
void expect_hops(TNextHop next_hop, std::string_view exported, const THopCase (&cases)[N]) {
  for (const THopCase& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<TModelAddress> a = parse_model_address(c.address);
    ASSERT_TRUE(a);
    EXPECT_EQ(c.want, hop_text(next_hop(exported, *a)));
  }
}

// Node sections by level: the exact address before z:n/f.ALL, z:n/ALL, z:ALL and ALL,
// whatever their order in the file; within a level the first; a Route applied once; a
// deciding section without Route sends direct, a point to its boss unless the point has
// a section of its own.
constexpr char SBBSECHO[] =
    "; netmail routes\r\n"
    "[node:ALL]\r\n"
    "\tRoute = 1:1/1\r\n"
    "[node:2:ALL]\r\n"
    "\tRoute = 2:2/20\r\n"
    "[node:2:5020/ALL]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5020/ALL]\r\n"
    "\tRoute = 2:5020/99\r\n"
    "[node:2:5020/30.ALL]\r\n"
    "\tRoute = 2:5020/31\r\n"
    "[node:2:5020/10@fidonet]\r\n"
    "\tComment = a link, mail to it goes direct\r\n"
    "[node:2:5020/30.7]\r\n"
    "[NODE:2:5020/31]\r\n"
    "\troute=2:5020/32\r\n"
    "\tRoute = 2:5020/33\r\n"
    "[node:3:ALL]\r\n"
    "\tPassive = true\r\n"
    "[node:2:5020/20]\r\n"
    "\tRoute = 2:5020/10\r\n";
constexpr THopCase SBBSECHO_CASES[] = {
    {"2:5020/10", "2:5020/10"},
    {"2:5020/10.1", "2:5020/10"},
    {"2:5020/20", "2:5020/10"},
    {"2:5020/20.4", "2:5020/10"},
    {"2:5020/30", "2:5020/31"},
    {"2:5020/30.2", "2:5020/31"},
    {"2:5020/30.7", "2:5020/30.7"},
    {"2:5020/31", "2:5020/32"},
    {"2:5020/40", "2:5020/10"},
    {"2:5030/1", "2:2/20"},
    {"3:1/1", "3:1/1"},
    {"3:1/1.5", "3:1/1"},
    {"4:1/1", "1:1/1"},
};
TEST(TosserModel, SbbsechoSectionsByLevel) {
  expect_hops(sbbsecho_next_hop, SBBSECHO, SBBSECHO_CASES);
}

TEST(TosserModel, SbbsechoWithoutAllRoutesOnlyItsSections) {
  constexpr char sections[] =
      "[node:1:103/705]\n"
      "Route = 1:103/1\n"
      "[archive:ZIP]\n"
      "Route = 1:1/1\n"
      "[node:1:103/ALL]\n"
      "Comment = settings only\n"
      "[node:1:104/ALL]\n"
      "Route = nowhere\n";
  constexpr THopCase cases[] = {{"1:103/705", "1:103/1"},
                                {"1:103/705.2", "1:103/705"},
                                {"1:103/706", "1:103/706"},
                                {"1:104/1", "-"},
                                {"2:1/1", "-"}};
  expect_hops(sbbsecho_next_hop, sections, cases);
}

// The NetMail part of the manual's example and its two-point configuration: the first
// command that matches; send to the address itself (a node's own address covering its
// points, which go to the node), route to the target, addresses abbreviated from the one
// before them.
constexpr char FIDOGATE[] =
    "# FIDOGATE routing\n"
    "Remap     2:2452/110.0 2:2452/110.7  \"Martin Koser\"\n"
    "NetMail\n"
    "send      hold         242:1000/1.all\n"
    "change    crash  hold  242:1000/1.all 2.all\n"
    "send      hold         242:1000/3\n"
    "route     hold         242:1000/50 51 52 53 54 55 56 57 58 59\n"
    "hostroute normal       2:2452/*\n"
    "route     normal       2:2499/999 1:* 2:* 3:* 4:* 5:* 6:*\n"
    "EchoMail\n"
    "sendmove  normal       *\n";
constexpr THopCase FIDOGATE_CASES[] = {
    {"242:1000/1", "242:1000/1"},
    {"242:1000/1.5", "242:1000/1.5"},
    {"242:1000/2.3", "-"},
    {"242:1000/3", "242:1000/3"},
    {"242:1000/3.1", "242:1000/3"},
    {"242:1000/51", "242:1000/50"},
    {"242:1000/59", "242:1000/50"},
    {"242:1000/60", "-"},
    {"242:1000/51.2", "-"},
    {"2:2452/110", "2:2452/0"},
    {"2:2452/110.7", "2:2452/0"},
    {"2:5020/1", "2:2499/999"},
    {"7:1/1", "-"},
};
TEST(TosserModel, FidogateFirstNetmailCommand) {
  expect_hops(fidogate_next_hop, FIDOGATE, FIDOGATE_CASES);
}

TEST(TosserModel, FidogateRouteToAPointAndEverything) {
  constexpr char routing[] =
      "netmail\n"
      "route normal 2:5020/7.1 2:5020/7.1   # a point reached direct\n"
      "bossroute normal 2:5020/7.*\n"
      "route crash 2:5020/10 *\n";
  constexpr THopCase cases[] = {{"2:5020/7.1", "2:5020/7.1"},
                                {"2:5020/7.2", "2:5020/7"},
                                {"2:5020/7", "2:5020/7"},
                                {"1:1/1", "2:5020/10"}};
  expect_hops(fidogate_next_hop, routing, cases);
}

// The sample route.cfg of the distribution and the manual's examples: the first
// command that matches, Except leaving addresses out, the named schedules not read.
constexpr char SQUISH[] =
    "; ROUTE.CFG\n"
    "        Send            Hold    1:249/150\n"
    "        Send            Crash   1:249/All Except 1:249/160 161\n"
    "        Route           Crash   1:249/106 106.All 1:123/All 2:All\n"
    "        HostRoute       Crash   World\n"
    "Sched SendZ2\n"
    "        Send            Crash   World\n";
constexpr THopCase SQUISH_CASES[] = {
    {"1:249/150", "1:249/150"}, {"1:249/2", "1:249/2"},       {"1:249/106", "1:249/106"},
    {"1:249/160", "1:249/0"},   {"1:249/161", "1:249/0"},     {"1:249/106.3", "1:249/106.3"},
    {"1:123/5", "1:249/106"},   {"2:222/123.4", "1:249/106"}, {"1:124/7", "1:124/0"},
};
TEST(TosserModel, SquishFirstCommand) { expect_hops(squish_next_hop, SQUISH, SQUISH_CASES); }

TEST(TosserModel, SquishPointsNeedTheirOwnAddresses) {
  constexpr char routes[] =
      "Route Normal 2:5020/10 2:5020/10.All 11 12.All\n"
      "Send Normal 2:5020/13\n";
  constexpr THopCase cases[] = {{"2:5020/10.1", "2:5020/10"}, {"2:5020/11", "2:5020/10"},
                                {"2:5020/11.1", "-"},         {"2:5020/12.1", "2:5020/10"},
                                {"2:5020/13", "2:5020/13"},   {"2:5020/13.2", "-"}};
  expect_hops(squish_next_hop, routes, cases);
}

// The manual's example as it prints it (no outer braces, quoteless values, no commas):
// the first key in the object's order whose pattern matches.
constexpr char ENIGMA_MANUAL[] =
    "scannerTossers: {\n"
    "    /* other scannerTosser config removed for clarity */\n"
    "    ftn_bso: {\n"
    "        netMail: {\n"
    "            routes: {\n"
    "                \"21:*\" : {\n"
    "                    address: \"21:1/100\"\n"
    "                    network: fsxnet\n"
    "                }\n"
    "                \"46:*\" : {\n"
    "                    address: \"46:1/100\"\n"
    "                    network: agoranet\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "}\n";
constexpr THopCase ENIGMA_MANUAL_CASES[] = {
    {"21:1/101", "21:1/100"}, {"21:4/106.2", "21:1/100"}, {"46:1/5", "46:1/100"}, {"1:1/1", "-"}};
TEST(TosserModel, EnigmaManualExample) {
  expect_hops(enigma_next_hop, ENIGMA_MANUAL, ENIGMA_MANUAL_CASES);
}

// JSON as rou would write it: order decides, not specificity; a key written twice keeps
// its first place and its last value; other objects' keys are not routes.
constexpr char ENIGMA_JSON[] =
    "{\n"
    "  \"nodes\": { \"2:5020/10\": { \"address\": \"9:9/9\" } },\n"
    "  \"routes\": {\n"
    "    \"2:5020/7.1\": { \"address\": \"2:5020/7.1\", \"network\": \"fidonet\" },\n"
    "    \"2:5020/7.*\": { \"address\": \"2:5020/7\", \"network\": \"fidonet\" },\n"
    "    \"2:5020/*\": { \"address\": \"2:5020/10\", \"network\": \"fidonet\" },\n"
    "    \"2:5020/20\": { \"address\": \"2:5020/20\", \"network\": \"fidonet\" },\n"
    "    \"2:5030/*@fidonet\": { \"address\": \"2:5030/1\", \"network\": \"fidonet\" },\n"
    "    \"2:5020/7.*\": { \"address\": \"2:5020/8\", \"network\": \"fidonet\" },\n"
    "    \"*\": { \"address\": \"2:5020/1\", \"network\": \"fidonet\" }\n"
    "  }\n"
    "}\n";
constexpr THopCase ENIGMA_JSON_CASES[] = {{"2:5020/7.1", "2:5020/7.1"}, {"2:5020/7.2", "2:5020/8"},
                                          {"2:5020/7", "2:5020/8"},     {"2:5020/20", "2:5020/10"},
                                          {"2:5030/3.1", "2:5030/1"},   {"3:1/1", "2:5020/1"}};
TEST(TosserModel, EnigmaFirstKeyInOrder) {
  expect_hops(enigma_next_hop, ENIGMA_JSON, ENIGMA_JSON_CASES);
}

// One line per echomail node in node order: the first node whose Route Info has a
// matching mask and no matching exclusion; only the field's first 128 characters count
// (the fourth node's last masks are cut, "2:5020/99" to "2:5020/9"); a mask without a
// zone matches every address.
TEST(TosserModel, MysticFirstNodeWithAMatchingMask) {
  const std::string cut_field =
      "2:5021/1" + std::string(MYSTIC_ROUTE_INFO_SIZE - 16, ' ') + "2:5020/99 2:5020/8";
  const std::string nodes =
      "; Route Info of each echomail node\n"
      "21:1/100 21:* !21:1/101 !21:4/*\n"
      "21:4/100 21:4/* 21:1/101\n"
      "3:770/1  3:* 1:* 2:5020/7.*\n"
      "2:5020/10 " +
      cut_field + "\n1:229/426 229/*\n";
  constexpr THopCase cases[] = {
      {"21:1/102", "21:1/100"},  {"21:1/101", "21:4/100"},  {"21:4/106", "21:4/100"},
      {"3:633/0", "3:770/1"},    {"2:5020/7.2", "3:770/1"}, {"2:5020/7", "1:229/426"},
      {"2:5021/1", "2:5020/10"}, {"2:5020/9", "2:5020/10"}, {"2:5020/99", "1:229/426"},
      {"2:5020/8", "1:229/426"}, {"4:1/1", "1:229/426"},
  };
  expect_hops(mystic_next_hop, nodes, cases);
}

TEST(TosserModel, MysticWithoutAMatchIsNone) {
  constexpr THopCase cases[] = {{"2:5020/1", "-"}, {"21:1/1", "21:1/100"}};
  expect_hops(mystic_next_hop, "21:1/100 21:*\nnot-an-address 2:*\n2:5020/10\n", cases);
}

// One routing in every format, written as rou's writers write it (but with DOS line
// ends: rou writes LF, the models take both), for the file
//   2:5020/50 2:5020/10 2:5020/20          (the own address: both links direct)
//   2:5020/10 2:5020/11 2:5040/All 2:5020/All
//   2:5020/20 3:All/All.All 2:5020/300.1
// with --aka 2:5020/50, the own points' statement first: every model gives each address
// the hop rou explain gives it.
constexpr THopCase EXPLAINED[] = {
    {"2:5020/10", "2:5020/10"},
    {"2:5020/10.1", "2:5020/10"},
    {"2:5020/20", "2:5020/20"},
    {"2:5020/20.3", "2:5020/20"},
    {"2:5020/11", "2:5020/10"},
    {"2:5020/11.2", "2:5020/10"},
    {"2:5020/300", "2:5020/10"},
    {"2:5020/300.1", "2:5020/20"},
    {"2:5020/300.2", "2:5020/10"},
    {"2:5020/99", "2:5020/10"},
    {"2:5040/1", "2:5020/10"},
    {"2:5040/1.1", "2:5020/10"},
    {"3:1/1", "2:5020/20"},
    {"3:1/1.4", "2:5020/20"},
    {"1:1/1", "-"},
    {"2:5021/1", "-"},
};

constexpr char SBBSECHO_EXPORT[] =
    "; netmail routes, written by rou export: do not edit, the next export replaces them\r\n"
    "[node:2:5020/50.ALL]\r\n"
    "[node:2:5020/300.1]\r\n"
    "\tRoute = 2:5020/20\r\n"
    "[node:2:5020/10]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5020/10.ALL]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5020/20]\r\n"
    "\tRoute = 2:5020/20\r\n"
    "[node:2:5020/20.ALL]\r\n"
    "\tRoute = 2:5020/20\r\n"
    "[node:2:5020/11]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5020/11.ALL]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5040/ALL]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:2:5020/ALL]\r\n"
    "\tRoute = 2:5020/10\r\n"
    "[node:3:ALL]\r\n"
    "\tRoute = 2:5020/20\r\n";

constexpr char FIDOGATE_EXPORT[] =
    "# netmail routes, written by rou export: do not edit, the next export replaces them\r\n"
    "NetMail\r\n"
    "send hold 2:5020/50.*\r\n"
    "route normal 2:5020/20 2:5020/300.1\r\n"
    "send normal 2:5020/10\r\n"
    "send normal 2:5020/20\r\n"
    "route normal 2:5020/10 2:5020/11.* 2:5040/*.* 2:5020/*.*\r\n"
    "route normal 2:5020/20 3:*/*.*\r\n";

constexpr char SQUISH_EXPORT[] =
    "; netmail routes, written by rou export: do not edit, the next export replaces them\r\n"
    "Send Hold 2:5020/50.All\r\n"
    "Route Normal 2:5020/20 2:5020/300.1\r\n"
    "Send Normal 2:5020/10\r\n"
    "Route Normal 2:5020/10 2:5020/10.All\r\n"
    "Send Normal 2:5020/20\r\n"
    "Route Normal 2:5020/20 2:5020/20.All\r\n"
    "Route Normal 2:5020/10 2:5020/11 2:5020/11.All 2:5040/All 2:5020/All\r\n"
    "Route Normal 2:5020/20 3:All\r\n";

constexpr char ENIGMA_EXPORT[] =
    "{\r\n"
    "  \"scannerTossers\": {\r\n"
    "    \"ftn_bso\": {\r\n"
    "      \"netMail\": {\r\n"
    "        \"routes\": {\r\n"
    "          \"2:5020/50.*\": { \"address\": \"2:5020/50\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5020/300.1\": { \"address\": \"2:5020/20\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5020/10.*\": { \"address\": \"2:5020/10\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5020/20.*\": { \"address\": \"2:5020/20\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5020/11.*\": { \"address\": \"2:5020/10\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5040/*\": { \"address\": \"2:5020/10\", \"network\": \"fidonet\" },\r\n"
    "          \"2:5020/*\": { \"address\": \"2:5020/10\", \"network\": \"fidonet\" },\r\n"
    "          \"3:*\": { \"address\": \"2:5020/20\", \"network\": \"fidonet\" }\r\n"
    "        }\r\n"
    "      }\r\n"
    "    }\r\n"
    "  }\r\n"
    "}\r\n";

constexpr char MYSTIC_EXPORT[] =
    "; netmail routes, written by rou export: the Route Info field of each echomail node\r\n"
    "2:5020/10 2:5020/10 2:5020/10.* 2:5020/11 2:5020/11.* 2:5040/* 2:5020/* !2:5020/50.* "
    "!2:5020/20 !2:5020/20.* !2:5020/300.1\r\n"
    "2:5020/20 2:5020/20 2:5020/20.* 2:5020/300.1 3:*\r\n";

TEST(TosserModel, ExportFormsOfOneRouteFile) {
  struct TForm {
    const char* name;
    TNextHop next_hop;
    const char* text;
  };
  for (const TForm& f : {TForm{"sbbsecho", sbbsecho_next_hop, SBBSECHO_EXPORT},
                         TForm{"fidogate", fidogate_next_hop, FIDOGATE_EXPORT},
                         TForm{"squish", squish_next_hop, SQUISH_EXPORT},
                         TForm{"enigma", enigma_next_hop, ENIGMA_EXPORT},
                         TForm{"mystic", mystic_next_hop, MYSTIC_EXPORT}}) {
    SCOPED_TRACE(f.name);
    expect_hops(f.next_hop, f.text, EXPLAINED);
  }
}

}  // namespace
