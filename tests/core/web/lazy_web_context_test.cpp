/*
 * A counting factory stands behind the lazy context, and builds pass through to the context it
 * returned. Its one result is kept whichever way it went: a context serves later builds too, and a
 * null one turns each build into an error.
 */
#include "web/lazy_web_context.h"

#include <gtest/gtest.h>

#include "core/web/fake_web_view.h"

namespace kestal {
namespace {

TEST(LazyWebContext, MakesThePlatformContextAtTheFirstBuildOnly) {
  auto fake = std::make_shared<test::FakeWebContext>();
  int made = 0;
  LazyWebContext lazy([&] {
    ++made;
    return fake;
  });
  EXPECT_EQ(made, 0) << "nothing is started before a web view is wanted";

  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(lazy.build(7, {}, WebAddress{"https://a.example/"})));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(lazy.build(8, {}, WebAddress{"https://b.example/"})));
  EXPECT_EQ(made, 1);
  ASSERT_EQ(fake->built.size(), 2u);
  EXPECT_EQ(fake->built[1]->window, 8u);

  // Setting the refusal on the fake after two good builds shows that the wrapper hands on the
  // platform's error unchanged, not its own message.
  fake->refuse_build = WebViewError{"no runtime"};
  const auto refused = lazy.build(9, {}, WebAddress{"https://c.example/"});
  ASSERT_TRUE(std::holds_alternative<WebViewError>(refused));
  EXPECT_EQ(std::get<WebViewError>(refused).message, "no runtime") << "the platform's reason reaches the window";
}

TEST(LazyWebContext, AContextThatCannotBeMadeFailsEveryBuild) {
  int made = 0;
  LazyWebContext lazy([&] {
    ++made;
    return std::shared_ptr<WebContext>();
  });
  // The second window gets the same error as the first without another call of the factory.
  for (WindowId window : {1u, 2u}) {
    const auto built = lazy.build(window, {}, WebAddress{"https://a.example/"});
    ASSERT_TRUE(std::holds_alternative<WebViewError>(built));
    EXPECT_EQ(std::get<WebViewError>(built).message, "the web view context couldn't be made");
  }
  EXPECT_EQ(made, 1) << "a failed making is not retried on every window";
}

}  // namespace
}  // namespace kestal
