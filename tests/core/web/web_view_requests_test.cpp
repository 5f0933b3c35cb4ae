/*
 * Checks the queue that holds requests for a web view until the view exists. While it is being
 * built, keep stores a request and returns true; become_ready then moves the queue to Ready and
 * hands over what was kept, in the order asked; fail drops it all and ends in Failed, a stage that
 * a later become_ready does not leave. A page request, by address or as html, also clears
 * everything kept before it. Requests are turned into short strings so that a whole hand-over can
 * be compared at once.
 */
#include "web/web_view_requests.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

using namespace web_request;

std::string describe(const WebViewRequest& request) {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        // Each alternative needs its own branch here: a type without one falls through to the last
        // return and is reported as "reload".
        if constexpr (std::is_same_v<R, LoadAddress>) return "address " + r.address;
        if constexpr (std::is_same_v<R, LoadHtml>) return "html " + r.html;
        if constexpr (std::is_same_v<R, RunScript>) return "script " + r.script;
        return "reload";
      },
      request);
}

// Calls become_ready, so it also moves the queue to Ready; a second call on the same queue gives
// an empty list.
std::vector<std::string> handed_over(WebViewRequests& requests) {
  std::vector<std::string> handed;
  for (const auto& r : requests.become_ready()) handed.push_back(describe(r));
  return handed;
}

TEST(WebViewRequests, WhatIsAskedWhileBuildingIsHandedOverOnceInOrder) {
  WebViewRequests requests;
  EXPECT_TRUE(requests.keep(LoadHtml{"<p>starting</p>"}));
  EXPECT_TRUE(requests.keep(RunScript{"a()"}));
  EXPECT_TRUE(requests.keep(Reload{}));
  EXPECT_TRUE(requests.keep(RunScript{"b()"}));

  EXPECT_EQ(handed_over(requests), (std::vector<std::string>{"html <p>starting</p>", "script a()", "reload", "script b()"}));
  EXPECT_EQ(requests.stage(), WebViewRequests::Stage::Ready);
  EXPECT_TRUE(requests.become_ready().empty());  // nothing is handed over twice
}

// The main window starts on the starting page and its ticket often comes before the web view
// is ready: the web view must then load the web app alone, not the starting page first.
TEST(WebViewRequests, APageAskedForWhileBuildingReplacesWhatWasMeantForTheOneBefore) {
  const struct {
    const char* name;
    std::vector<WebViewRequest> asked;
    std::vector<std::string> handed;
  } cases[] = {
      {"an address after the starting page",
       {LoadHtml{"<p>starting</p>"}, LoadAddress{"http://localhost:9091/#t"}},
       {"address http://localhost:9091/#t"}},
      {"html after an address, with a script and a reload for the address",
       {LoadAddress{"http://localhost:9091/"}, RunScript{"a()"}, Reload{}, LoadHtml{"<p>failed</p>"}},
       {"html <p>failed</p>"}},
      {"what comes after the last page stays, in order",
       {LoadHtml{"<p>starting</p>"}, LoadAddress{"http://localhost:9091/"}, RunScript{"a()"}, Reload{}},
       {"address http://localhost:9091/", "script a()", "reload"}},
      {"a script and a reload alone replace nothing",
       {LoadHtml{"<p>starting</p>"}, Reload{}, RunScript{"a()"}},
       {"html <p>starting</p>", "reload", "script a()"}},
  };
  for (const auto& c : cases) {
    WebViewRequests requests;
    // keep returns true even when the request pushes out earlier ones: in the second case the html
    // clears the address, the script and the reload, leaving one entry.
    for (const auto& r : c.asked) EXPECT_TRUE(requests.keep(r)) << c.name;
    EXPECT_EQ(handed_over(requests), c.handed) << c.name;
  }
}

TEST(WebViewRequests, OnceReadyNothingIsKept) {
  WebViewRequests requests;
  requests.become_ready();
  EXPECT_FALSE(requests.keep(RunScript{"now()"}));
  EXPECT_TRUE(requests.become_ready().empty());
}

TEST(WebViewRequests, AFailedBuildDropsWhatWasKeptAndRefusesMore) {
  WebViewRequests requests;
  requests.keep(LoadAddress{"http://localhost:9091/"});
  // The address kept above gives the failure something to drop; the empty hand-over at the end
  // shows that it is gone.
  requests.fail(WebViewError{"the runtime went away"});
  EXPECT_EQ(requests.stage(), WebViewRequests::Stage::Failed);
  EXPECT_FALSE(requests.keep(Reload{}));
  EXPECT_EQ(requests.failure().message, "the runtime went away");
  // A controller that arrives after the failure does not bring the old requests back.
  EXPECT_TRUE(requests.become_ready().empty());
  EXPECT_EQ(requests.stage(), WebViewRequests::Stage::Failed);
}

}  // namespace
}  // namespace kestal
