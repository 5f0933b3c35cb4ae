// The windows' own address rules: the two navigation filters, the PC page test and pairing pids,
// the page messages, the local value script and the default PC window size.
#include "windows/window_addresses.h"

#include <gtest/gtest.h>

#include "windows/page_messages.h"
#include "windows/pc_windows.h"

namespace kestal {
namespace {

// The tests below share these hosts. The first field is the local service's port, and since it is
// not 80, a localhost address without a port does not count as the service.
const AddressHosts hosts{9091, "app.kestal.example", "account.kestal.example"};

// What a filter asks for besides its decision, flattened from an optional event so that a table
// row can name it in one word.
enum class Also { None, Browser, PcWindow };

// Decision and side effect are separate columns because a refusal alone says too little: a refused
// address may be dropped, handed to the browser or turned into a PC window.
struct FilterCase {
  const char* url;
  NavigationDecision decision;
  Also also;
};

// The empty case has to come first, since the optional is dereferenced after it. Whatever is not
// OpenPcWindow counts as Browser, so a further kind of event would need its own branch here to be
// told apart.
Also also_of(const NavigationOutcome& outcome) {
  if (!outcome.also) return Also::None;
  return std::holds_alternative<event::OpenPcWindow>(*outcome.also) ? Also::PcWindow : Also::Browser;
}

constexpr auto allow = NavigationDecision::Allow;
constexpr auto refuse = NavigationDecision::Refuse;

// A blob address is judged by the origin inside it: port 9091 on localhost stays, port 9092 is
// dropped without opening anything. Scheme and port both count, so https on localhost:9091 goes to
// the browser although host and port match. For the pairing address an explicit :443 equals
// https's default and still opens a PC window, while :8443 makes it an ordinary address for the
// browser. Schemes such as mailto, file and javascript open nothing at all.
TEST(MainNavigationFilter, DecidesByTheFirstMatchingRow) {
  const FilterCase cases[] = {
      {"not an address", refuse, Also::None},
      {"data:text/html,<p>hi</p>", allow, Also::None},
      {"about:blank", allow, Also::None},
      {"blob:http://localhost:9091/6a1f", allow, Also::None},
      {"blob:http://localhost:9092/6a1f", refuse, Also::None},
      {"blob:https://app.kestal.example/6a1f", refuse, Also::None},
      {"http://localhost:9091/devices", allow, Also::None},
      {"http://127.0.0.1:9091/a/b?c#d", allow, Also::None},
      {"http://LOCALHOST:9091/", allow, Also::None},
      {"http://localhost:9092/", refuse, Also::Browser},
      {"http://localhost/", refuse, Also::Browser},  // no port means 80, not the service's
      {"http://elsewhere.example/", refuse, Also::Browser},
      {"https://app.kestal.example/pair?pid=7", refuse, Also::PcWindow},
      {"https://app.kestal.example:443/pair?pid=7", refuse, Also::PcWindow},
      {"https://app.kestal.example:8443/pair?pid=7", refuse, Also::Browser},
      {"https://account.kestal.example/", refuse, Also::Browser},
      {"https://localhost:9091/", refuse, Also::Browser},
      {"mailto:someone@kestal.example", refuse, Also::None},
      {"file:///C:/Windows/win.ini", refuse, Also::None},
      {"javascript:alert(1)", refuse, Also::None},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every failing row by its url.
  for (const auto& c : cases) {
    const auto outcome = main_navigation_filter(c.url, hosts);
    EXPECT_EQ(outcome.decision, c.decision) << c.url;
    EXPECT_EQ(also_of(outcome), c.also) << c.url;
  }
}

// With the service on 80, http's default port and an explicit :80 are the same address and both
// stay. Port 9091 is then refused, which shows that the port is taken from the hosts passed in and
// is not fixed in the filter.
TEST(MainNavigationFilter, LocalhostWithoutAPortStaysOnlyWhenTheServiceIsOnEighty) {
  const AddressHosts on_80{80, hosts.web_app_host, hosts.account_host};
  EXPECT_EQ(main_navigation_filter("http://localhost/", on_80).decision, allow);
  EXPECT_EQ(main_navigation_filter("http://localhost:80/", on_80).decision, allow);
  EXPECT_EQ(main_navigation_filter("http://localhost:9091/", on_80).decision, refuse);
}

// Here the roles turn round: the local service's pages go to the browser and the pairing address
// simply loads, with no second PC window asked for. Both hosts need https on port 443, so plain
// http or :444 on the same host leaves for the browser. Host names match whatever their case.
TEST(PcNavigationFilter, KeepsToTheWebAppAndAccountHosts) {
  const FilterCase cases[] = {
      {"::", refuse, Also::None},
      {"data:text/plain,x", allow, Also::None},
      {"about:blank", allow, Also::None},
      {"blob:https://app.kestal.example/6a1f", allow, Also::None},
      {"blob:https://account.kestal.example/6a1f", allow, Also::None},
      {"blob:http://localhost:9091/6a1f", refuse, Also::None},
      {"http://localhost:9091/", refuse, Also::Browser},
      {"http://app.kestal.example/", refuse, Also::Browser},
      {"https://app.kestal.example/pair?pid=7", allow, Also::None},
      {"https://account.kestal.example/sign-in", allow, Also::None},
      {"https://APP.kestal.example:443/x", allow, Also::None},
      {"https://app.kestal.example:444/x", refuse, Also::Browser},
      {"https://elsewhere.example/", refuse, Also::Browser},
      {"ftp://app.kestal.example/", refuse, Also::None},
      {"mailto:a@b.example", refuse, Also::None},
  };
  for (const auto& c : cases) {
    const auto outcome = pc_navigation_filter(c.url, hosts);
    EXPECT_EQ(outcome.decision, c.decision) << c.url;
    EXPECT_EQ(also_of(outcome), c.also) << c.url;
  }
}

// The first pid decides even when it is empty: "pid=&pid=8" gives no pid, not 8. In form decoding
// a bare + is a space and %2B is a plus, so the two must not be decoded in separate passes that
// would turn "a%2Bb" into "a b". The path must be exactly /pair, without a trailing slash, and a
// pid in the fragment does not count.
TEST(PairingPid, IsTheFirstFormDecodedPidOfAPairingAddress) {
  const struct {
    const char* url;
    std::optional<std::string> pid;
  } cases[] = {
      {"https://app.kestal.example/pair?pid=7", "7"},
      {"https://app.kestal.example/pair?x=1&pid=7&pid=8", "7"},
      {"https://app.kestal.example/pair?pid=%41", "A"},
      {"https://app.kestal.example/pair?pid=a+b", "a b"},
      {"https://app.kestal.example/pair?pid=a%2Bb", "a+b"},
      {"https://app.kestal.example/pair?pid=&pid=8", std::nullopt},
      {"https://app.kestal.example/pair?other=7", std::nullopt},
      {"https://app.kestal.example/pair", std::nullopt},
      {"https://app.kestal.example/pair/?pid=7", std::nullopt},
      {"https://app.kestal.example/view?pid=7", std::nullopt},
      {"https://app.kestal.example:8443/pair?pid=7", std::nullopt},
      {"https://account.kestal.example/pair?pid=7", std::nullopt},
      {"http://app.kestal.example/pair?pid=7", std::nullopt},
      {"https://app.kestal.example/pair#pid=7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pairing_pid(c.url, hosts.web_app_host), c.pid) << c.url;
}

TEST(PageMessages, MainWindowKnowsRetryAndOpen) {
  // Matching is exact, so a capital or a trailing space makes a message ignored. "keys:on" is
  // ignored too, because only the PC window's reader knows it.
  EXPECT_TRUE(std::holds_alternative<page_message::Retry>(read_main_page_message("retry")));
  for (const char* ignored : {"", "Retry", "retry ", "keys:on", "open", "opens:x"})
    EXPECT_TRUE(std::holds_alternative<page_message::Ignored>(read_main_page_message(ignored))) << ignored;
  // Everything after the first colon is the address, so the colon in "https:" stays part of it.
  const auto open = read_main_page_message("open:https://app.kestal.example/pair?pid=7");
  // ASSERT stops the test here if the kind is wrong; std::get on another alternative would throw.
  ASSERT_TRUE(std::holds_alternative<page_message::Open>(open));
  EXPECT_EQ(std::get<page_message::Open>(open).address, "https://app.kestal.example/pair?pid=7");
  // Exactly "open:" is five characters with nothing to route; routing an empty address does nothing.
  ASSERT_TRUE(std::holds_alternative<page_message::Open>(read_main_page_message("open:")));
  EXPECT_EQ(std::get<page_message::Open>(read_main_page_message("open:")).address, "");
}

// The two windows' vocabularies overlap only in "open:". "retry", which the main window obeys, is
// ignored here.
TEST(PageMessages, PcWindowKnowsKeysAndOpen) {
  const auto on = read_pc_page_message("keys:on");
  const auto off = read_pc_page_message("keys:off");
  ASSERT_TRUE(std::holds_alternative<page_message::Keys>(on));
  ASSERT_TRUE(std::holds_alternative<page_message::Keys>(off));
  EXPECT_TRUE(std::get<page_message::Keys>(on).on);
  EXPECT_FALSE(std::get<page_message::Keys>(off).on);
  for (const char* ignored : {"retry", "keys:ON", "keys:on ", "keys", ""})
    EXPECT_TRUE(std::holds_alternative<page_message::Ignored>(read_pc_page_message(ignored))) << ignored;
  // Reading does not check that the text is an address: "x" comes through as it is, and judging it
  // is left to whoever routes it.
  EXPECT_EQ(std::get<page_message::Open>(read_pc_page_message("open:x")).address, "x");
}

TEST(LocalValueScript, InsertsOnlySixtyFourHexCharacters) {
  const std::string hex64(64, 'a');
  // 22 characters and 42 more make 64, with digits and both letter cases among them.
  const std::string mixed = "0123456789abcdefABCDEF" + std::string(42, 'f');
  EXPECT_EQ(local_value_script(hex64), "try{localStorage.setItem('rl_local','" + hex64 + "')}catch(e){}");
  EXPECT_EQ(local_value_script(mixed), "try{localStorage.setItem('rl_local','" + mixed + "')}catch(e){}");
  // The value lands inside a quoted script string, where a quote would end the string and let the
  // rest run as code. The last four values are 64 characters long, so only a check of each
  // character can refuse them; the final one ends in a real NUL, which std::string keeps and
  // counts.
  for (const std::string& refused : {std::string(63, 'a'), std::string(65, 'a'), std::string(),
                                     std::string(63, 'a') + "g", std::string(63, 'a') + "'",
                                     std::string(60, 'a') + "');x", std::string(63, 'a') + '\0'})
    EXPECT_EQ(local_value_script(refused), "") << refused;
}

TEST(DefaultPcSize, FollowsThePrimaryMonitorWithinItsLimits) {
  const struct {
    PrimaryMonitor primary;
    LogicalSize size;
  } cases[] = {
      {{1920, 1080, 1}, {1280, 800}},
      {{1920, 1080, 2}, {864, 480}},  // 459 raised to 480
      {{1280, 720, 1}, {1152, 612}},
      {{1920, 1080, 1.25}, {1280, 734.4}},
      {{0, 0, 1}, {400, 480}},        // size unreadable
      {{1920, 1080, 0}, {1280, 800}},  // scale unreadable counts as 96 DPI
  };
  for (const auto& c : cases) {
    const LogicalSize size = default_pc_size(c.primary);
    // Sizes such as 734.4 have no exact binary form, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(size.width, c.size.width) << c.primary.width << " at " << c.primary.scale;
    EXPECT_DOUBLE_EQ(size.height, c.size.height) << c.primary.height << " at " << c.primary.scale;
  }
}

}  // namespace
}  // namespace kestal
