/*
 * Checks how addresses are sorted: local or not, the web app's or not, and whether opening one
 * leads to a PC window, the browser or nothing. Tables cover the cases one by one with their
 * expected results. A shared corpus then runs the same decisions again and first confirms that the
 * ada parser reads each address as the corpus says. Decisions rest on the parsed address, not on
 * its spelling, so two spellings with the same parse must be treated alike.
 */
#include "web/address_routing.h"

#include <ada.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kestal {
namespace test {
// address-corpus.json, built into the program so the same bytes reach it natively and under Wine.
std::string_view address_corpus();
}  // namespace test

namespace {

constexpr std::string_view web_app_host = "app.kestal.example";

// Turns a route into the words that the tables and the corpus use. An empty route is "nothing",
// and whatever isn't an OpenPcWindow reads as "browser", so a further kind of route would be
// reported as that too.
std::string route_name(const std::optional<OpenRoute>& route) {
  if (!route) return "nothing";
  return std::holds_alternative<event::OpenPcWindow>(*route) ? "pc-window" : "browser";
}

std::string routed_address(const OpenRoute& route) {
  // The generic lambda is compiled for each alternative of OpenRoute, so all of them need an
  // address member of the same type.
  return std::visit([](const auto& open) { return open.address; }, route);
}

// An http address without a port counts as port 80, so it matches 80 but neither 9091 nor 0. Port
// 0 matches only when it is written out. Port 65536 is out of range and must not wrap round to 0.
// An https address is refused even when host and port fit.
TEST(AddressTests, LocalAddressAtThePort) {
  struct Case {
    const char* url;
    std::uint16_t port;
    bool local;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9091/", 9091, true},
      {"http://localhost:9091/?link=phone", 9091, true},
      {"http://localhost:9091/desk/diagnose#kestal-local=ab", 9091, true},
      {"http://localhost:9092/", 9091, false},
      {"http://localhost/", 9091, false},
      {"http://localhost/", 80, true},
      {"http://127.0.0.1:80/", 80, true},
      {"http://localhost:9091/", 80, false},
      {"http://localhost:443/", 443, true},
      {"https://localhost:9091/", 9091, false},
      {"https://localhost/", 443, false},
      {"https://127.0.0.1/", 80, false},
      {"http://localhost:0/", 0, true},
      {"http://localhost/", 0, false},
      {"http://localhost:65535/", 65535, true},
      {"http://elsewhere.example:9091/", 9091, false},
      {"http://localhost:65536/", 0, false},
      {"not an address", 9091, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_address(c.url, c.port), c.local) << c.url << " port " << c.port;
}

TEST(AddressTests, WebAppAddress) {
  struct Case {
    const char* url;
    const char* host;
    bool web_app;
  };
  const Case cases[] = {
      {"https://app.kestal.example/", "app.kestal.example", true},
      {"https://app.kestal.example/pair?pid=3", "app.kestal.example", true},
      {"https://app.kestal.example:443/", "app.kestal.example", true},
      {"https://app.kestal.example:444/", "app.kestal.example", false},
      {"http://app.kestal.example/", "app.kestal.example", false},
      {"https://account.kestal.example/", "app.kestal.example", false},
      {"https://localhost:8443/pc", "localhost", false},
      {"https://localhost/pc", "localhost", true},
      {"https://app.kestal.example/", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_app_address(c.url, c.host), c.web_app) << c.url << " on " << c.host;
}

// The last column is the address in the parser's form, so a default :443 disappears from it. In an
// http or https address a backslash counts as a slash: the host of the evil.example row ends
// there, and the app's name behind the @ is only part of the path. The blob row holds an app
// address, but its own scheme is blob.
TEST(AddressRouting, RouteOpen) {
  struct Case {
    const char* url;
    const char* route;
    const char* address;
  };
  const Case cases[] = {
      {"https://app.kestal.example/pair?pid=7", "pc-window", "https://app.kestal.example/pair?pid=7"},
      {"https://app.kestal.example:443/pc#x", "pc-window", "https://app.kestal.example/pc#x"},
      {"https://app.kestal.example:8443/pc", "browser", "https://app.kestal.example:8443/pc"},
      {"http://app.kestal.example/pc", "browser", "http://app.kestal.example/pc"},
      {"https://kestal.example/help", "browser", "https://kestal.example/help"},
      {"http://localhost:9091/", "browser", "http://localhost:9091/"},
      {"https://evil.example\\@app.kestal.example/", "browser", "https://evil.example/@app.kestal.example/"},
      {"mailto:help@kestal.example", "nothing", ""},
      {"file:///C:/Windows/notepad.exe", "nothing", ""},
      {"blob:https://app.kestal.example/1", "nothing", ""},
      {"javascript:open()", "nothing", ""},
      {"", "nothing", ""},
      {"/relative/only", "nothing", ""},
  };
  for (const auto& c : cases) {
    const auto route = route_open(c.url, web_app_host);
    EXPECT_EQ(route_name(route), c.route) << c.url;
    // The rows marked "nothing" have no address to compare, and an empty route must not be
    // dereferenced.
    if (route) {
      EXPECT_EQ(routed_address(*route), c.address) << c.url;
    }
  }
}

// The request is refused even when there is a route, so the page never gets a window of its own.
// The route must be the one that route_open gives for the same address; "::" isn't an address at
// all.
TEST(AddressRouting, NewWindowRequestIsRoutedAndAlwaysRefused) {
  for (const char* url : {"https://app.kestal.example/pc", "https://elsewhere.example/", "mailto:a@b.example", "::"}) {
    const NewWindowDecision decision = decide_new_window(url, web_app_host);
    EXPECT_TRUE(decision.refuse) << url;
    EXPECT_EQ(route_name(decision.route), route_name(route_open(url, web_app_host))) << url;
  }
}

// White space is meant in the Unicode sense, so a title of wide or no-break spaces is blank too.
// Spaces around other text don't make a title blank.
TEST(TitleFollowing, BlankTitlesLeaveTheWindowTitle) {
  struct Case {
    const char* title;
    bool follow;
  };
  const Case cases[] = {
      {"Kestal", true},
      {"  Kestal  ", true},
      {"", false},
      {"   ", false},
      {"\t\r\n ", false},
      {"\xC2\xA0\xE3\x80\x80", false},  // no-break space, ideographic space
      {"\xE2\x80\x8B", true},           // zero-width space is not white space
      {".", true},
  };
  for (const auto& c : cases) EXPECT_EQ(should_follow_title(c.title), c.follow) << '"' << c.title << '"';
}

// Each corpus entry says what the WHATWG parser makes of the address; the page-script tests
// check the same file against Chromium's URL parser.
TEST(AddressCorpus, DecisionsFollowTheParse) {
  const auto corpus = nlohmann::json::parse(test::address_corpus());
  const std::string host = corpus.at("web_app_host");
  const std::uint16_t port = corpus.at("port");
  // With an empty list the loop below would run no checks and the test would still pass.
  ASSERT_FALSE(corpus.at("cases").empty());
  for (const auto& c : corpus.at("cases")) {
    const std::string address = c.at("address");
    // dump() writes the address as a JSON string, with control characters such as tabs and
    // newlines escaped, so a failure names it readably.
    SCOPED_TRACE(c.at("note").get<std::string>() + ": " + c.at("address").dump());
    auto parsed = ada::parse<ada::url_aggregator>(address);
    // Has to stop the test on a mismatch: the checks further down dereference the parse result,
    // relying on the corpus and the parser agreeing here.
    ASSERT_EQ(bool(parsed), c.at("parses").get<bool>());
    // contains comes first because the entry is const, and [] on a const JSON object needs the key
    // to exist.
    if (c.contains("chromium") && c["chromium"].at("parses").get<bool>()) {
      // What Chromium hands back for an address it reads differently must be decided alike.
      const std::string chromium_href = c["chromium"].at("href");
      // Compares two decisions with each other, not with a fixed answer. Whether the decision is
      // the right one is checked below against the original address.
      EXPECT_EQ(is_local_address(chromium_href, port), is_local_address(address, port));
      EXPECT_EQ(is_web_app_address(chromium_href, host), is_web_app_address(address, host));
      EXPECT_EQ(route_name(route_open(chromium_href, host)), route_name(route_open(address, host)));
    }
    // An address that doesn't parse must be turned down by all three functions. The rest of the
    // loop reads the parse result, so it is skipped.
    if (!parsed) {
      EXPECT_FALSE(is_local_address(address, port));
      EXPECT_FALSE(is_web_app_address(address, host));
      EXPECT_FALSE(route_open(address, host));
      continue;
    }
    // The parser's protocol ends in a colon and the corpus leaves it out, so "https" is compared
    // as "https:".
    EXPECT_EQ(parsed->get_protocol(), c.at("scheme").get<std::string>() + ":");
    EXPECT_EQ(parsed->get_hostname(), c.at("host").get<std::string>());
    // The port is compared as text because it may be empty: the parser drops a port that is the
    // default for its scheme, such as 443 for https.
    EXPECT_EQ(parsed->get_port(), c.at("port").get<std::string>());
    EXPECT_EQ(parsed->get_href(), c.at("href").get<std::string>());
    EXPECT_EQ(is_local_address(address, port), c.at("local").get<bool>());
    EXPECT_EQ(is_web_app_address(address, host), c.at("web_app").get<bool>());
    const auto route = route_open(address, host);
    EXPECT_EQ(route_name(route), c.at("route").get<std::string>());
    if (!route) continue;
    // What is handed on is the parser's form of the address, not the spelling that came in.
    EXPECT_EQ(routed_address(*route), c.at("href").get<std::string>());
    // The address that is posted is decided the same way when the receiver reads it again.
    EXPECT_EQ(route_name(route_open(routed_address(*route), host)), route_name(route));
  }
}

}  // namespace
}  // namespace kestal
