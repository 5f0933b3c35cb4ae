#include "web/web_view_requests.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

using namespace web_request;

std::string describe(const WebViewRequest& request) {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, LoadAddress>) return "address " + r.address;
        if constexpr (std::is_same_v<R, LoadHtml>) return "html " + r.html;
        if constexpr (std::is_same_v<R, RunScript>) return "script " + r.script;
        return "reload";
      },
      request);
}

TEST(WebViewRequests, WhatIsAskedWhileBuildingIsHandedOverOnceInOrder) {
  WebViewRequests requests;
  EXPECT_TRUE(requests.keep(LoadHtml{"<p>starting</p>"}));
  EXPECT_TRUE(requests.keep(RunScript{"a()"}));
  EXPECT_TRUE(requests.keep(LoadAddress{"http://localhost:9091/"}));
  EXPECT_TRUE(requests.keep(Reload{}));
  EXPECT_TRUE(requests.keep(RunScript{"b()"}));

  std::vector<std::string> handed;
  for (const auto& r : requests.become_ready()) handed.push_back(describe(r));
  EXPECT_EQ(handed, (std::vector<std::string>{"html <p>starting</p>", "script a()", "address http://localhost:9091/",
                                              "reload", "script b()"}));
  EXPECT_EQ(requests.stage(), WebViewRequests::Stage::Ready);
  EXPECT_TRUE(requests.become_ready().empty());  // nothing is handed over twice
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
