/*
 * A web window is built from fakes, then the callbacks kept in the fake web view's record are
 * called as the platform would call them. Titles, new windows, process failures and finished loads
 * go through the proxy into the event queue, where the tests take them out and check the window's
 * id. Page messages and navigation decisions go straight to the window kind's handlers. The
 * remaining tests are about ownership: a refused build drops the native window, and a dropped web
 * window closes its page first.
 */
#include "web/standard_web_view.h"

#include <gtest/gtest.h>

#include "ground/event_queue.h"
#include "core/fakes.h"
#include "core/web/fake_web_view.h"
#include "core/windows/window_fakes.h"
#include "web/page_scripts.h"

namespace kestal {
namespace {

// The flag belongs to the fixture and is held by reference, so it can still be read once the
// window is gone.
class Window final : public test::QuietNativeWindow {
 public:
  Window(WindowId id, bool& destroyed) : id_(id), destroyed_(destroyed) {}
  ~Window() override { destroyed_ = true; }
  WindowId id() const override { return id_; }

 private:
  WindowId id_;
  bool& destroyed_;
};

class StandardWebView : public ::testing::Test {
 protected:
  // Ownership of the window passes into build_web_window, so afterwards it lives in the returned
  // WebWindow or has been destroyed. The handlers capture the fixture, which outlives what a test
  // builds.
  std::variant<WebWindow, WebViewError> build(WebContent content = WebAddress{"http://localhost:9091/"}) {
    WindowKindHandlers kind;
    kind.navigation_filter = [](std::string_view address) {
      return address.starts_with("http://localhost:9091/") ? NavigationDecision::Allow : NavigationDecision::Refuse;
    };
    kind.page_message = [this](std::string_view text) { messages.emplace_back(text); };
    return build_web_window(context, std::make_unique<Window>(window_id, window_destroyed), std::move(content),
                            proxy, log, colour::dark_ground, "app.kestal.example", std::move(kind),
                            std::chrono::steady_clock::time_point{});
  }

  // Takes everything out of the queue, so a second call returns only what was posted since the
  // first.
  std::vector<LoopInput> posted() {
    std::vector<LoopInput> all;
    while (auto input = queue->take()) all.push_back(std::move(*input));
    return all;
  }

  static constexpr WindowId window_id = 0x1234;
  // Must stay above proxy, which is initialised from it, as members are built in order of
  // declaration.
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>([] {});
  EventProxy proxy{queue};
  test::FakeWebContext context;
  test::RecordingLog log;
  bool window_destroyed = false;
  std::vector<std::string> messages;
};

// The content here is HTML, not the default address, to show that either kind reaches the web view
// unchanged.
TEST_F(StandardWebView, IsBuiltInTheWindowWithTheStandardSettingsAndContent) {
  auto built = build(WebHtml{"<p>Starting</p>"});
  ASSERT_TRUE(std::holds_alternative<WebWindow>(built));
  auto& window = std::get<WebWindow>(built);
  EXPECT_EQ(window.id(), window_id);
  ASSERT_TRUE(window.webview);

  ASSERT_EQ(context.built.size(), 1u);
  const auto& record = *context.built[0];
  EXPECT_EQ(record.window, window_id);
  EXPECT_EQ(record.settings.init_script, window_open_script());
  EXPECT_EQ(record.settings.background, colour::dark_ground);
  ASSERT_TRUE(std::holds_alternative<WebHtml>(record.content));
  EXPECT_EQ(std::get<WebHtml>(record.content).html, "<p>Starting</p>");
  // The window kind's own handlers are the ones the web view calls.
  EXPECT_EQ(record.settings.navigation_filter("http://localhost:9091/desk"), NavigationDecision::Allow);
  // The filter and the message handler are called through the record, which shows that the build
  // moved them into the settings rather than wrapping or dropping them on the way.
  EXPECT_EQ(record.settings.navigation_filter("https://elsewhere.example/"), NavigationDecision::Refuse);
  record.settings.page_message("retry");
  EXPECT_EQ(messages, std::vector<std::string>{"retry"});
}

// Five calls give four events. The pairing address on the public host opens a PC window and the
// help page goes to the browser, but the mailto address posts nothing and logs nothing.
TEST_F(StandardWebView, TitlesNewWindowsAndProcessFailuresArePostedForTheWindow) {
  auto built = build();
  ASSERT_TRUE(std::holds_alternative<WebWindow>(built));
  const auto& record = *context.built[0];
  record.settings.title_changed("Devices");
  record.settings.new_window("https://app.kestal.example/pair?pid=7");
  record.settings.new_window("https://kestal.example/help");
  record.settings.new_window("mailto:help@kestal.example");
  // Calling an empty std::function throws, so this first makes sure that the build really set up
  // the watch.
  ASSERT_TRUE(record.process_failed);
  record.process_failed(1);

  auto inputs = posted();
  ASSERT_EQ(inputs.size(), 4u);
  // std::get throws if the input holds something other than an application event, which also fails
  // the test.
  auto event_of = [&](std::size_t k) { return std::get<ApplicationEvent>(inputs[k]); };
  auto title = std::get<event::TitleChanged>(event_of(0));
  EXPECT_EQ(title.window, window_id);
  EXPECT_EQ(title.title, "Devices");
  EXPECT_TRUE(std::holds_alternative<event::OpenPcWindow>(event_of(1)));
  EXPECT_TRUE(std::holds_alternative<event::OpenInBrowser>(event_of(2)));
  auto failed = std::get<event::WebViewProcessFailed>(event_of(3));
  EXPECT_EQ(failed.window, window_id);
  EXPECT_EQ(failed.kind, 1u);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(StandardWebView, FinishedLoadsArePostedAsThePageTheyBroughtOrAnErrorPage) {
  struct Case {
    LoadFinished load;
    bool posted;
    std::optional<std::string> page;
  };
  // Three results are possible: the page's address, an event with no page for an error, or no
  // event. The status decides before the success flag: 399 still counts as a page, while 404 does
  // not even when marked a success. Status 0 with success is a page too, as about:blank has no
  // HTTP answer.
  const Case cases[] = {
      {{"http://localhost:9091/", true, 200, 0}, true, "http://localhost:9091/"},
      {{"about:blank", true, 0, 0}, true, "about:blank"},
      {{"http://localhost:9091/", true, 399, 0}, true, "http://localhost:9091/"},
      // A server's error answer is an error page, whether or not the platform calls it a success.
      {{"http://localhost:9091/", false, 404, 0}, true, std::nullopt},
      {{"http://localhost:9091/", true, 404, 0}, true, std::nullopt},
      {{"http://localhost:9091/", true, 503, 0}, true, std::nullopt},
      // No answer at all: the connection was refused, or the name not found.
      {{"http://localhost:9091/", false, 0, 12}, true, std::nullopt},
      {{"http://localhost:9091/", false, 0, 0}, true, std::nullopt},
      // A refused or overtaken navigation leaves the page that was there.
      {{"http://localhost:9091/", false, 0, 14}, false, std::nullopt},
  };
  // The built window is a temporary and is gone after this line. The record lives on because the
  // context shares it, and its load handler can still post since it does not need the window
  // itself.
  ASSERT_TRUE(std::holds_alternative<WebWindow>(build()));
  const auto& record = *context.built[0];
  for (const auto& c : cases) {
    record.settings.load_finished(c.load);
    // Draining after each load keeps the cases apart, so an event left by one cannot be counted
    // for the next.
    auto inputs = posted();
    const std::string name = c.load.address + " " + std::to_string(c.load.http_status) + " " +
                             std::to_string(c.load.web_error) + (c.load.success ? " success" : " failure");
    ASSERT_EQ(inputs.size(), c.posted ? 1u : 0u) << name;
    if (!c.posted) continue;
    const auto loaded = std::get<event::PageLoaded>(std::get<ApplicationEvent>(inputs[0]));
    EXPECT_EQ(loaded.window, window_id) << name;
    EXPECT_EQ(loaded.page, c.page) << name;
  }
}

TEST_F(StandardWebView, AWebViewWhoseFailuresCannotBeWatchedStillOpens) {
  // The fake calls could_not_watch at once, during the build, so the log line is already there
  // when build returns. The failure is only logged, and the window stays open.
  context.refuse_watch = WebViewError{"the handler was refused (error 2147500037)"};
  auto built = build();
  EXPECT_TRUE(std::holds_alternative<WebWindow>(built));
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"this window can't watch its web view: the handler was refused (error 2147500037)"});
  EXPECT_FALSE(window_destroyed);
}

TEST_F(StandardWebView, AWebViewThatCannotBeBuiltDropsItsWindow) {
  context.refuse_build = WebViewError{"WebView2Loader.dll couldn't be loaded from the program's folder"};
  auto built = build();
  ASSERT_TRUE(std::holds_alternative<WebViewError>(built));
  EXPECT_EQ(std::get<WebViewError>(built).message, "WebView2Loader.dll couldn't be loaded from the program's folder");
  // The result is still in scope here, so the window was destroyed by the failed build itself and
  // not by the end of the test.
  EXPECT_TRUE(window_destroyed);
}

// Notes, as it goes, whether the page of its record was closed already.
class OrderWindow final : public test::QuietNativeWindow {
 public:
  OrderWindow(const test::FakeWebViewRecord& page, bool& page_closed_first)
      : page_(page), page_closed_first_(page_closed_first) {}
  // FakeWebView sets dropped in its destructor, so true here means that the web view went first.
  ~OrderWindow() override { page_closed_first_ = page_.dropped; }
  WindowId id() const override { return 1; }

 private:
  const test::FakeWebViewRecord& page_;
  bool& page_closed_first_;
};

TEST(WebWindowRecord, DroppingItClosesThePageBeforeTheWindow) {
  // The test keeps its own share of the record, because OrderWindow reads it by reference while
  // being destroyed.
  auto page = std::make_shared<test::FakeWebViewRecord>();
  bool page_closed_first = false;
  {
    // Members are destroyed in reverse order of their declaration in WebWindow; the order of the
    // assignments below has no effect. Swapping those declarations could make the window go first.
    WebWindow record;
    record.window = std::make_unique<OrderWindow>(*page, page_closed_first);
    record.webview = std::make_unique<test::FakeWebView>(page, std::nullopt);
  }
  EXPECT_TRUE(page->dropped);
  EXPECT_TRUE(page_closed_first) << "the window went while its page was still open";
}

}  // namespace
}  // namespace kestal
