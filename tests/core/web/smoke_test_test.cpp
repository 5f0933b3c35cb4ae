/*
 * Scripted ports drive run_smoke_test, and its exit code and printed lines are compared. The run
 * builds a web view in the fake context, whose record keeps the callbacks from the settings;
 * run_loop then reports loads through them and hands whatever is posted to the handler until it
 * gives a code. Once the scripted loads run out, a started timer ends the run, so no test waits
 * for real time. The ports must be arranged before the run, which reads them as it goes.
 */
#include "web/smoke_test.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/web/fake_web_view.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

// The smoke test's outside world; the loop plays what the web view and the timer would post.
class FakeSmokePorts final : public SmokeTestPorts {
 public:
  void print(std::string_view line) override { lines.emplace_back(line); }
  // An empty runtime stands for a missing one and selects the error, whose message ends up in the
  // printed line.
  std::variant<std::string, WebViewError> runtime_version() override {
    if (runtime) return *runtime;
    return WebViewError{"the WebView2 runtime isn't installed (error 2147942402)"};
  }
  bool has_icon_resource() override { return icon; }
  bool reach_only() override { return reach; }
  std::uint16_t service_port() override { return port; }
  std::string web_app_url(std::uint16_t asked) override { return "http://localhost:" + std::to_string(asked) + "/"; }
  // Each port asked about is noted, so a test can also tell that the service was not asked at all.
  bool check_health(std::uint16_t asked) override {
    health_checked.push_back(asked);
    return healthy;
  }
  std::variant<WindowId, WebViewError> create_hidden_window() override {
    if (window_error) return *window_error;
    return WindowId{42};
  }
  BuiltWebView build_web_view(WindowId window, WebViewSettings settings, WebContent content) override {
    return context.build(window, std::move(settings), std::move(content));
  }
  void post(ApplicationEvent event) override { queue.push_back(std::move(event)); }
  void wake() override { ++wakes; }
  void start_timer(std::chrono::seconds limit) override { timer = limit; }
  // Plays one load at a time: report it, drain the queue, then pass on a wake. The handler gets a
  // pointer to an event, or null for a wake, and the first code it returns ends the loop.
  int run_loop(const std::function<std::optional<int>(const ApplicationEvent*)>& handle) override {
    // The page's loads happen once the loop runs, as the web view reports them from there.
    for (const auto& load : loads) {
      // at(0) throws if no web view was built, so a run that enters the loop too early with loads
      // to play fails instead of reading past the end.
      context.built.at(0)->settings.load_finished(load);
      // The failure comes through the settings' callback after build has already returned a web
      // view, which is the path refuse_build cannot reach.
      if (late_failure) context.built.at(0)->settings.build_failed(*late_failure);
      while (!queue.empty()) {
        // The event leaves the queue before it is handled, so one that the handler posts in turn
        // is taken up in this same drain.
        auto event = std::move(queue.front());
        queue.pop_front();
        if (auto code = handle(&event)) return *code;
      }
      // wakes is not reset, so after the first wake the handler is also called with null after
      // each later load.
      if (wakes) {
        if (auto code = handle(nullptr)) return *code;
      }
    }
    // The timeout comes only after the loads have been played, whatever its length; a load that
    // counts always wins over it.
    if (timer) {
      const ApplicationEvent timed_out = event::SmokeTimedOut{};
      if (auto code = handle(&timed_out)) return *code;
    }
    // With no code and no timer a real loop would never return, so this fails the test instead of
    // hanging it.
    ADD_FAILURE() << "the loop would run forever";
    return -1;
  }

  // By default each check passes, but no load is scripted, so a test that wants code 0 has to add
  // one.
  std::optional<std::string> runtime = "131.0.2903.40";
  bool icon = true;
  bool reach = false;
  std::uint16_t port = 9091;
  bool healthy = true;
  std::optional<WebViewError> window_error;
  std::vector<LoadFinished> loads;
  std::optional<WebViewError> late_failure;

  test::FakeWebContext context;
  std::vector<std::string> lines;
  std::vector<std::uint16_t> health_checked;
  std::deque<ApplicationEvent> queue;
  int wakes = 0;
  std::optional<std::chrono::seconds> timer;
};

const SmokeTestSettings settings{"app.kestal.example", 60s};

TEST(SmokeTest, EachFailingStepPrintsItsLineAndEndsWithItsCode) {
  struct Case {
    const char* name;
    std::function<void(FakeSmokePorts&)> arrange;
    std::vector<std::string> lines;
    int code;
  };
  // Each case breaks one step and leaves the others good. The lines show how far the run came:
  // without an icon it still prints the runtime's version first, then ends with 5.
  const Case cases[] = {
      {"no runtime", [](FakeSmokePorts& p) { p.runtime.reset(); },
       {"no WebView2 runtime: the WebView2 runtime isn't installed (error 2147942402)"}, 3},
      {"no icon", [](FakeSmokePorts& p) { p.icon = false; },
       {"WebView2 runtime 131.0.2903.40", "kestal-app.exe has no icon resource (build)"}, 5},
      {"service silent", [](FakeSmokePorts& p) { p.healthy = false, p.port = 9444; },
       {"WebView2 runtime 131.0.2903.40", "Kestal doesn't answer on port 9444"}, 4},
      {"no window", [](FakeSmokePorts& p) { p.window_error = WebViewError{"out of windows"}; },
       {"WebView2 runtime 131.0.2903.40", "no window: out of windows"}, 2},
      {"no web view", [](FakeSmokePorts& p) { p.context.refuse_build = WebViewError{"no loader"}; },
       {"WebView2 runtime 131.0.2903.40", "no web view: no loader"}, 2},
      {"web view fails after it was started",
       [](FakeSmokePorts& p) {
         // This empty, failed load does not count; it is there to give the loop one turn, since
         // late_failure is reported only while loads are played.
         p.loads = {LoadFinished{"", false}};
         p.late_failure = WebViewError{"the controller never came"};
       },
       {"WebView2 runtime 131.0.2903.40", "no web view: the controller never came"}, 2},
  };
  for (const auto& c : cases) {
    FakeSmokePorts ports;
    c.arrange(ports);
    EXPECT_EQ(run_smoke_test(ports, settings), c.code) << c.name;
    EXPECT_EQ(ports.lines, c.lines) << c.name;
  }
}

TEST(SmokeTest, TheServicePageLoadingEndsWithZero) {
  FakeSmokePorts ports;
  ports.port = 9444;
  // A failed load of the right address and a load of another one do not count; a redirect to
  // another path of the same address does.
  ports.loads = {{"http://localhost:9444/", false}, {"http://localhost:9445/", true},
                 {"http://localhost:9444/desk/sign-in?next=%2F", true}};
  // The first load failed and the second has port 9445, so the third ends the run. The printed
  // address is the one asked for, not the sign-in page reached.
  EXPECT_EQ(run_smoke_test(ports, settings), 0);
  EXPECT_EQ(ports.lines, (std::vector<std::string>{"WebView2 runtime 131.0.2903.40",
                                                   "the window loaded http://localhost:9444/"}));
  EXPECT_EQ(ports.health_checked, std::vector<std::uint16_t>{9444});
  ASSERT_EQ(ports.context.built.size(), 1u);
  const auto& built = *ports.context.built[0];
  EXPECT_EQ(built.window, WindowId{42});
  ASSERT_TRUE(std::holds_alternative<WebAddress>(built.content));
  EXPECT_EQ(std::get<WebAddress>(built.content).address, "http://localhost:9444/");
  EXPECT_EQ(ports.timer, 60s);
}

TEST(SmokeTest, APageThatNeverFinishesTimesOutWithOne) {
  FakeSmokePorts ports;
  ports.loads = {{"http://localhost:9091/", false}};
  // The limit of 7s comes from the settings and shows up again in the message; the failed load
  // neither ends the run nor changes its code.
  EXPECT_EQ(run_smoke_test(ports, SmokeTestSettings{"app.kestal.example", 7s}), 1);
  EXPECT_EQ(ports.lines, (std::vector<std::string>{"WebView2 runtime 131.0.2903.40",
                                                   "the window didn't load http://localhost:9091/ within 7s"}));
}

TEST(SmokeTest, AnErrorPageAtTheAddressIsNotALoad) {
  // The fields are address, success, HTTP status and web error. None of the three loads counts, so
  // the timer ends the run with 1.
  FakeSmokePorts ports;
  // A 404, whether or not the platform calls it a success, and a refused connection.
  ports.loads = {{"http://localhost:9091/", false, 404, 0}, {"http://localhost:9091/", true, 404, 0},
                 {"http://localhost:9091/", false, 0, 12}};
  EXPECT_EQ(run_smoke_test(ports, SmokeTestSettings{"app.kestal.example", 7s}), 1);
  EXPECT_EQ(ports.lines.back(), "the window didn't load http://localhost:9091/ within 7s");
}

TEST(SmokeTest, AReachOnlyPcLoadsThePublicAddressWithoutAskingTheService) {
  FakeSmokePorts ports;
  ports.reach = true;
  // Were the service asked, this would end the run with code 4, so reaching 0 proves that the
  // check is skipped.
  ports.healthy = false;
  ports.loads = {{"https://app.kestal.example/pair?pid=7", true}};
  EXPECT_EQ(run_smoke_test(ports, settings), 0);
  EXPECT_TRUE(ports.health_checked.empty());
  EXPECT_EQ(ports.lines.back(), "the window loaded https://app.kestal.example/");
}

TEST(SmokePageLoaded, ComparesTheAddressBytewiseAsAPrefix) {
  struct Case {
    LoadFinished load;
    bool counts;
  };
  const Case cases[] = {
      {{"http://localhost:9091/", true}, true},
      {{"http://localhost:9091/desk", true}, true},
      {{"http://localhost:9091/", false}, false},
      {{"http://localhost:9091/", true, 200, 0}, true},
      {{"http://localhost:9091/", true, 404, 0}, false},
      {{"http://localhost:9091/", true, 500, 0}, false},
      {{"http://localhost:9091", true}, false},
      {{"http://LOCALHOST:9091/", true}, false},
      {{"", true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smoke_page_loaded(c.load, "http://localhost:9091/"), c.counts) << c.load.address << c.load.success;
  }
}

}  // namespace
}  // namespace kestal
