// The main-loop handler with a fake desktop and fake web views, for the events of the main
// window, the PC windows, their places and their recovery from web view failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/loop/loop_fakes.h"
#include "files/file_system.h"
#include "loop/main_loop.h"
#include "tray/stop_dialog.h"
#include "web/local_pages.h"
#include "windows/window_scope.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

const std::string ticket(64, 'c');
const std::string main_url = "http://localhost:9091/";
const std::string with_ticket = main_url + "#kestal-local=" + ticket;
const std::string phone_link = main_url + "?link=phone#kestal-local=" + ticket;
const std::string diagnose = main_url + "desk/diagnose#kestal-local=" + ticket;
const std::string pair7 = "https://app.kestal.example/pair?pid=7";

std::string content_of(const test::FakeWebViewRecord& view) {
  if (const auto* address = std::get_if<WebAddress>(&view.content)) return "address " + address->address;
  return "html " + std::get<WebHtml>(view.content).html;
}

class WindowsLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    state.proxy = EventProxy{queue};
    state.web_context = fakes.web;
    state.main_url = main_url;
    state.tray = test::fake_tray(screen);
    fakes.place_files.folders.insert("/data");
    fakes.service.ticket = ticket;
  }

  ControlFlow handle(LoopInput input) { return test::handle_watched(std::move(input), state, fakes); }
  // Handles what the handlers and earlier events posted, and what the local service answered
  // the workers they started, as the loop would next.
  ControlFlow pump() { return test::answer_all(state, fakes, *queue); }
  std::vector<LoopInput> posted() {
    std::vector<LoopInput> inputs;
    while (auto input = queue->take()) inputs.push_back(std::move(*input));
    return inputs;
  }
  ControlFlow window_event(WindowId id, WindowEvent::Kind kind, bool focused = false) {
    return handle(WindowEvent{id, kind, focused});
  }

  test::FakeWebViewRecord& view(std::size_t i) { return *fakes.web->built.at(i); }
  test::FakeWindowRecord& native(std::size_t i) { return *fakes.desktop.windows.at(i); }
  std::string file(const char* name) {
    const auto found = fakes.place_files.disk.find(FilePath("/data") / name);
    return found == fakes.place_files.disk.end() ? "(none)" : found->second;
  }
  void put_file(const char* name, std::string text) {
    fakes.place_files.disk[FilePath("/data") / name] = std::move(text);
    fakes.reload_places();
  }
  // A main window settled on what the service's state gives it; what it loaded so far is no
  // part of what a test looks at next.
  void open_main(ServiceState service) {
    state.service_running = service;
    handle(event::ShowMainWindow{});
    ASSERT_TRUE(state.main_window);
    pump();
    fakes.web->built.back()->asked.clear();
  }
  WindowId open_pc(const std::string& address) {
    handle(event::OpenPcWindow{address});
    return state.pc_windows.empty() ? 0 : state.pc_windows.back().id();
  }

  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>([] {});
  test::TrayScreen screen;
  AppState state;
  test::FakePorts fakes;
};

// --- the main window ---

TEST_F(WindowsLoop, AMainWindowShowsTheWebAppOrTheStartingPageAsTheServiceAnswers) {
  const struct {
    ServiceState reading;
    bool healthy;
    bool web_app;
    int health_checks;
  } cases[] = {
      {ServiceState::Running, false, true, 0},
      {ServiceState::NotRunning, true, false, 0},
      {ServiceState::NotYetRead, true, true, 1},
      {ServiceState::NotYetRead, false, false, 1},
  };
  for (const auto& c : cases) {
    test::FakePorts case_fakes;
    case_fakes.service.ticket = ticket;
    case_fakes.service.healthy = c.healthy;
    auto case_queue = std::make_shared<EventQueue>(nullptr);
    AppState fresh;
    fresh.proxy = EventProxy{case_queue};
    fresh.web_context = case_fakes.web;
    fresh.main_url = main_url;
    fresh.service_running = c.reading;
    test::handle_watched(event::ShowMainWindow{}, fresh, case_fakes);
    ASSERT_TRUE(fresh.main_window);
    ASSERT_EQ(case_fakes.web->built.size(), 1u);
    EXPECT_EQ(content_of(*case_fakes.web->built[0]), "html " + starting_page()) << "a window opens at once";
    test::answer_all(fresh, case_fakes, *case_queue);
    EXPECT_EQ(case_fakes.web->built[0]->asked,
              c.web_app ? std::vector<std::string>{"address " + with_ticket} : std::vector<std::string>{});
    EXPECT_EQ(fresh.main_window->on_service_page, c.web_app);
    EXPECT_EQ(case_fakes.service.health_checks, c.health_checks);
    EXPECT_EQ(case_fakes.service.tickets, c.web_app ? 1 : 0);
    EXPECT_EQ(case_fakes.service.starts, c.web_app ? 0 : 1) << "the service is started when it did not answer";
    EXPECT_TRUE(fresh.main_window->url.empty());
    EXPECT_FALSE(fresh.main_window->pid);
  }
}

TEST_F(WindowsLoop, AMainWindowOpensAtItsStoredPlaceOnlyWhenThatFitsAMonitor) {
  const struct {
    const char* stored;
    WindowAttributes attributes;
  } cases[] = {
      {"(none)", {"Kestal", 1200, 820, 400, 480, std::nullopt, std::nullopt, false}},
      {"96 64 1000 700 1", {"Kestal", 1000, 700, 400, 480, 96, 64, true}},
      {"1800 64 1000 700 0", {"Kestal", 1200, 820, 400, 480, std::nullopt, std::nullopt, false}},
      {"-1500 100 900 600 0", {"Kestal", 900, 600, 400, 480, -1500, 100, false}},  // left of the primary
      {"garbage", {"Kestal", 1200, 820, 400, 480, std::nullopt, std::nullopt, false}},
      // Snapped left on each monitor: the outer frame starts by the invisible border outside it.
      {"-7 0 953 1033 0", {"Kestal", 953, 1033, 400, 480, -7, 0, false}},
      {"-1931 0 1280 1380 0", {"Kestal", 1280, 1380, 400, 480, -1931, 0, false}},
      {"-1932 0 1280 1380 0", {"Kestal", 1200, 820, 400, 480, std::nullopt, std::nullopt, false}},
  };
  // The monitor left of the primary is scaled 150 %, so its invisible border is wider.
  fakes.desktop.screens = {{0, 0, 1920, 1080, {7, 0, 7, 7}}, {-1920, 0, 1920, 1080, {11, 0, 11, 11}}};
  for (const auto& c : cases) {
    fakes.place_files.disk.clear();
    fakes.reload_places();
    if (std::string_view(c.stored) != "(none)") put_file("main-window.txt", c.stored);
    state.main_window.reset();
    open_main(ServiceState::Running);
    const WindowAttributes& attributes = fakes.desktop.windows.back()->attributes;
    EXPECT_EQ(attributes.title, c.attributes.title) << c.stored;
    EXPECT_EQ(attributes.inner_width, c.attributes.inner_width) << c.stored;
    EXPECT_EQ(attributes.inner_height, c.attributes.inner_height) << c.stored;
    EXPECT_EQ(attributes.min_inner_width, 400) << c.stored;
    EXPECT_EQ(attributes.min_inner_height, 480) << c.stored;
    EXPECT_EQ(attributes.outer_x, c.attributes.outer_x) << c.stored;
    EXPECT_EQ(attributes.outer_y, c.attributes.outer_y) << c.stored;
    EXPECT_EQ(attributes.maximized, c.attributes.maximized) << c.stored;
  }
}

TEST_F(WindowsLoop, WindowsAndTheirWebViewsShowTheThemesGroundBeforeThePage) {
  for (const Rgba ground : {colour::dark_ground, colour::light_ground}) {
    fakes.theme.ground = ground;
    state.main_window.reset();
    handle(event::ShowMainWindow{});
    open_pc("https://app.kestal.example/pair?pid=" + std::to_string(ground.r));
    EXPECT_EQ(fakes.desktop.windows.back()->attributes.background, ground);
    EXPECT_EQ(fakes.web->built.back()->settings.background, ground);
    const auto& main = *fakes.desktop.windows[fakes.desktop.windows.size() - 2];
    EXPECT_EQ(main.attributes.background, ground);
  }
  EXPECT_EQ(fakes.theme.reads, 4) << "read once for each window and its web view";
}

TEST_F(WindowsLoop, ShowingAnOpenMainWindowRaisesItWithoutReloading) {
  open_main(ServiceState::Running);
  native(0).geometry.minimized = true;
  handle(event::ShowMainWindow{});
  handle(event::TrayIconEvent{{TrayMouseEvent::Kind::Click, TrayMouseEvent::Button::Left, TrayMouseEvent::State::Up, {}, {}}});
  handle(event::MenuCommand{"open"});
  EXPECT_EQ(native(0).raises, 3);
  EXPECT_FALSE(native(0).geometry.minimized);
  EXPECT_EQ(fakes.desktop.windows.size(), 1u);
  EXPECT_TRUE(view(0).asked.empty()) << "the page is not reloaded";
}

TEST_F(WindowsLoop, WithoutAWindowKestalOpensAsABrowserApp) {
  const struct {
    bool window_fails;
    ServiceState reading;
    const char* error;
  } cases[] = {
      {true, ServiceState::Running, "no window (the window class is missing (error 1407)); opening Kestal without it"},
      {false, ServiceState::NotRunning, "no window (WebView2Loader.dll is missing); opening Kestal without it"},
  };
  for (const auto& c : cases) {
    test::FakePorts case_fakes;
    case_fakes.service.ticket = ticket;
    if (c.window_fails) {
      case_fakes.desktop.refuse = "the window class is missing (error 1407)";
    } else {
      case_fakes.web->refuse_build = WebViewError{"WebView2Loader.dll is missing"};
    }
    auto case_queue = std::make_shared<EventQueue>(nullptr);
    AppState fresh;
    fresh.proxy = EventProxy{case_queue};
    fresh.web_context = case_fakes.web;
    fresh.main_url = main_url;
    fresh.service_running = c.reading;
    test::handle_watched(event::ShowMainWindow{}, fresh, case_fakes);
    EXPECT_TRUE(case_fakes.shell.opened_as_app.empty()) << "the browser app waits for its ticket";
    test::answer_all(fresh, case_fakes, *case_queue);
    EXPECT_FALSE(fresh.main_window);
    EXPECT_EQ(case_fakes.log.lines, std::vector<std::string>{c.error});
    EXPECT_EQ(case_fakes.shell.opened_as_app, std::vector<std::string>{with_ticket});
    EXPECT_EQ(case_fakes.service.starts, c.reading == ServiceState::Running ? 0 : 1);
    for (const auto& made : case_fakes.desktop.windows) EXPECT_TRUE(made->destroyed) << "a window without its page goes";
  }
}

TEST_F(WindowsLoop, ServiceStateChangesReplaceOnlyLocalPages) {
  fakes.service.log_path = "C:\\Users\\ann\\AppData\\Roaming\\Kestal\\logs\\service.log";
  open_main(ServiceState::NotRunning);
  handle(event::ServiceDidNotStart{});
  handle(event::ServiceRunning{true});
  pump();
  handle(event::ServiceRunning{true});  // the web app is loaded once
  pump();
  handle(event::ServiceDidNotStart{});  // and never replaced by the failure page
  EXPECT_EQ(view(0).asked, (std::vector<std::string>{
                               "html " + failure_page(fakes.service.log_path, "https://kestal.example"),
                               "address " + with_ticket,
                           }));
  EXPECT_TRUE(state.main_window->on_service_page);
}

TEST_F(WindowsLoop, RetryShowsTheStartingPageAndStartsTheServiceWithOrWithoutAWindow) {
  handle(event::PageMessage{"retry"});
  EXPECT_EQ(fakes.service.starts, 1) << "no main window: the service is still started";
  handle(event::ServiceDidNotStart{});
  open_main(ServiceState::NotRunning);
  EXPECT_EQ(fakes.service.starts, 2);
  handle(event::ServiceDidNotStart{});
  handle(event::PageMessage{"retry"});
  EXPECT_EQ(fakes.service.starts, 3);
  ASSERT_EQ(view(0).asked.size(), 2u);
  EXPECT_EQ(view(0).asked[1], "html " + starting_page());
  EXPECT_FALSE(state.main_window->on_service_page);
}

TEST_F(WindowsLoop, MainPageMessagesRouteOpenAndIgnoreTheRest) {
  const struct {
    const char* text;
    const char* pc_window;
    const char* browser;
  } cases[] = {
      {"open:https://app.kestal.example/pair?pid=7", "https://app.kestal.example/pair?pid=7", nullptr},
      {"open:https://elsewhere.example/", nullptr, "https://elsewhere.example/"},
      {"open:mailto:a@kestal.example", nullptr, nullptr},
      {"open:", nullptr, nullptr},
      {"keys:on", nullptr, nullptr},
      {"Retry", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    handle(event::PageMessage{c.text});
    const auto inputs = posted();
    std::vector<std::string> pc_windows, browsers;
    for (const auto& input : inputs) {
      const auto& ev = std::get<ApplicationEvent>(input);
      if (const auto* open = std::get_if<event::OpenPcWindow>(&ev)) pc_windows.push_back(open->address);
      if (const auto* open = std::get_if<event::OpenInBrowser>(&ev)) browsers.push_back(open->address);
    }
    EXPECT_EQ(pc_windows, c.pc_window ? std::vector<std::string>{c.pc_window} : std::vector<std::string>{}) << c.text;
    EXPECT_EQ(browsers, c.browser ? std::vector<std::string>{c.browser} : std::vector<std::string>{}) << c.text;
  }
  EXPECT_EQ(fakes.service.starts, 0);
}

TEST_F(WindowsLoop, ANewLocalKeyReachesOnlyTheServicePageAndOnlyAsSixtyFourHex) {
  const std::string good = "0123456789abcdefABCDEF" + std::string(42, '0');
  const struct {
    const char* loaded;  // the page the last load brought; empty: none yet
    std::optional<std::string> value;
    int claims;
    const char* script;  // nullptr: no script ran
    bool logged;
  } cases[] = {
      {"http://localhost:9091/devices", good, 1, "good", false},
      {"http://127.0.0.1:9091/", std::string(64, 'f') + "'", 1, "", false},
      {"http://localhost:9091/", std::string(63, 'f'), 1, "", false},
      {"http://localhost:9091/", "');alert(1);('" + std::string(50, 'a'), 1, "", false},
      {"http://localhost:9091/", std::nullopt, 1, nullptr, true},
      {"http://localhost:9092/", good, 0, nullptr, false},
      {"https://app.kestal.example/", good, 0, nullptr, false},
      {"", good, 0, nullptr, false},
  };
  open_main(ServiceState::Running);
  for (const auto& c : cases) {
    if (*c.loaded) {
      view(0).settings.load_finished(LoadFinished{c.loaded, true, 200, 0});
      pump();
    }
    view(0).asked.clear();
    fakes.service.local_value = c.value;
    fakes.service.claims = 0;
    fakes.log.lines.clear();
    handle(event::LocalKeyChanged{});
    pump();
    EXPECT_EQ(fakes.service.claims, c.claims) << c.loaded;
    std::vector<std::string> expected;
    if (c.script) {
      expected.push_back(std::string(c.script) == "good"
                             ? "script try{localStorage.setItem('rl_local','" + good + "')}catch(e){}"
                             : "script ");
    }
    EXPECT_EQ(view(0).asked, expected) << c.loaded;
    EXPECT_EQ(fakes.log.lines.size(), c.logged ? 1u : 0u) << c.loaded;
    if (c.logged) {
      EXPECT_EQ(fakes.log.lines[0], "Kestal restarted; no new session for its page (no key here, or none given)");
    }
  }
}

TEST_F(WindowsLoop, ANewLocalKeyNeverGoesIntoAnErrorPageThatKeptTheServicesAddress) {
  const struct {
    const char* name;
    LoadFinished last;
    int claims;
  } cases[] = {
      {"the service answered 404", {main_url, false, 404, 0}, 0},
      {"the service's error answer called a success", {main_url, true, 500, 0}, 0},
      {"the service refused the connection", {main_url, false, 0, 12}, 0},
      {"a refused navigation after the web app", {"http://localhost:9092/", false, 0, 14}, 1},
  };
  open_main(ServiceState::Running);
  for (const auto& c : cases) {
    view(0).settings.load_finished(LoadFinished{with_ticket, true, 200, 0});
    view(0).settings.load_finished(c.last);
    pump();
    // What the web view's own address says does not count.
    view(0).address = main_url;
    fakes.service.local_value = std::string(64, 'a');
    fakes.service.claims = 0;
    handle(event::LocalKeyChanged{});
    pump();
    EXPECT_EQ(fakes.service.claims, c.claims) << c.name;
  }
}

TEST_F(WindowsLoop, ANewLocalKeyLeavesALocalPageAlone) {
  open_main(ServiceState::NotRunning);
  view(0).settings.load_finished(LoadFinished{main_url, true, 200, 0});
  pump();
  fakes.service.local_value = std::string(64, 'a');
  handle(event::LocalKeyChanged{});
  pump();
  EXPECT_EQ(fakes.service.claims, 0);
  EXPECT_TRUE(view(0).asked.empty());
}

TEST_F(WindowsLoop, LinkAPhoneWaitsForTheWebAppWhileTheStartingPageShows) {
  open_main(ServiceState::NotRunning);
  handle(event::MenuCommand{"link"});
  EXPECT_TRUE(state.link_pending);
  EXPECT_TRUE(view(0).asked.empty()) << "nothing visible happens yet";
  handle(event::MenuCommand{"check"});
  EXPECT_TRUE(view(0).asked.empty()) << "a connection check waits for nothing";
  handle(event::ServiceRunning{true});
  EXPECT_FALSE(state.link_pending);
  EXPECT_TRUE(view(0).asked.empty()) << "the page waits for its ticket";
  pump();
  EXPECT_EQ(view(0).asked, std::vector<std::string>{"address " + phone_link});
}

TEST_F(WindowsLoop, TrayPagesLoadIntoTheWebAppOrOpenAsABrowserApp) {
  open_main(ServiceState::Running);
  handle(event::MenuCommand{"link"});
  pump();
  handle(event::MenuCommand{"check"});
  pump();
  EXPECT_EQ(view(0).asked, (std::vector<std::string>{"address " + phone_link, "address " + diagnose}));
  EXPECT_FALSE(state.link_pending);

  state.main_window.reset();
  fakes.desktop.refuse = "no desktop";
  handle(event::MenuCommand{"link"});
  handle(event::MenuCommand{"check"});
  pump();
  EXPECT_EQ(fakes.shell.opened_as_app, (std::vector<std::string>{with_ticket, phone_link, with_ticket, diagnose}));
  EXPECT_FALSE(state.link_pending);
}

TEST_F(WindowsLoop, TheMainFilterSendsWebAppAddressesToPcWindows) {
  open_main(ServiceState::Running);
  const auto& filter = view(0).settings.navigation_filter;
  EXPECT_EQ(filter("http://localhost:9091/devices"), NavigationDecision::Allow);
  EXPECT_EQ(filter(pair7), NavigationDecision::Refuse);
  EXPECT_EQ(filter("http://localhost:8080/"), NavigationDecision::Refuse);
  pump();
  ASSERT_EQ(state.pc_windows.size(), 1u);
  EXPECT_EQ(state.pc_windows[0].url, pair7);
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{"http://localhost:8080/"});
  view(0).settings.page_message("retry");
  pump();
  EXPECT_EQ(fakes.service.starts, 1) << "page messages reach the loop as PageMessage";
}

TEST_F(WindowsLoop, ReachOnlyTheMainWindowIsAPcWindowOnThePublicWebApp) {
  state.reach_only = true;
  state.main_url = "https://app.kestal.example/";
  state.tray.reset();
  handle(event::ShowMainWindow{});
  ASSERT_TRUE(state.main_window);
  EXPECT_EQ(content_of(view(0)), "address https://app.kestal.example/") << "no ticket for the public web app";
  EXPECT_EQ(state.main_window->url, "https://app.kestal.example/");
  EXPECT_EQ(native(0).attributes.inner_width, 1280);
  EXPECT_EQ(fakes.service.health_checks, 0);
  EXPECT_EQ(view(0).settings.navigation_filter("https://account.kestal.example/"), NavigationDecision::Allow);
  EXPECT_TRUE(state.pc_windows.empty());

  // Its place is the main window's.
  native(0).geometry = {false, false, false, 50, 60, 1000, 700, 1};
  EXPECT_EQ(window_event(state.main_window->id(), WindowEvent::Kind::CloseRequested), ControlFlow::exit(0));
  EXPECT_EQ(file("main-window.txt"), "50 60 1000 700 0");
  EXPECT_EQ(file("pc-window.txt"), "(none)");

  fakes.desktop.refuse = "out of memory";
  handle(event::ShowMainWindow{});
  EXPECT_EQ(fakes.log.lines, std::vector<std::string>{"no window (out of memory); opening the web app in the browser"});
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{"https://app.kestal.example/"});
}

// --- PC windows ---

TEST_F(WindowsLoop, OnePcWindowPerPid) {
  const struct {
    const char* first;
    const char* second;
    std::size_t windows;
  } cases[] = {
      {"https://app.kestal.example/pair?pid=7", "https://app.kestal.example/pair?pid=7&view=full", 1},
      {"https://app.kestal.example/pair?pid=A", "https://app.kestal.example/pair?pid=%41", 1},
      {"https://app.kestal.example/pair?pid=a+b", "https://app.kestal.example/pair?pid=a%20b", 1},
      {"https://app.kestal.example/pair?pid=", "https://app.kestal.example/pair?pid=", 2},
      {"https://app.kestal.example/devices", "https://app.kestal.example/devices", 2},
      {"https://app.kestal.example/pair?pid=7", "https://app.kestal.example/pair?pid=8", 2},
  };
  for (const auto& c : cases) {
    state.pc_windows.clear();
    fakes.desktop.windows.clear();
    fakes.web->built.clear();
    open_pc(c.first);
    open_pc(c.second);
    EXPECT_EQ(state.pc_windows.size(), c.windows) << c.first << " then " << c.second;
    EXPECT_EQ(native(0).raises, c.windows == 1 ? 1 : 0) << c.first << " then " << c.second;
    EXPECT_EQ(content_of(view(0)), "address " + std::string(c.first)) << "loaded unchanged, without a ticket";
    EXPECT_TRUE(view(0).asked.empty()) << "the first page is not reloaded";
  }
}

TEST_F(WindowsLoop, APcWindowRecordsItsAddressAndPid) {
  open_pc("https://app.kestal.example/pair?pid=%41b");
  ASSERT_EQ(state.pc_windows.size(), 1u);
  EXPECT_EQ(state.pc_windows[0].url, "https://app.kestal.example/pair?pid=%41b");
  EXPECT_EQ(state.pc_windows[0].pid, "Ab");
  EXPECT_TRUE(state.pc_windows[0].on_service_page);
  EXPECT_EQ(native(0).attributes.title, "Kestal");
  EXPECT_EQ(native(0).attributes.min_inner_width, 400);
  EXPECT_EQ(native(0).attributes.min_inner_height, 480);
}

TEST_F(WindowsLoop, PcWindowsOpenAtTheDefaultSizeFromThePrimaryMonitor) {
  const struct {
    PrimaryMonitor primary;
    double width, height;
  } cases[] = {{{1920, 1080, 1}, 1280, 800}, {{1920, 1080, 2}, 864, 480}};
  for (const auto& c : cases) {
    fakes.desktop.primary = c.primary;
    open_pc("https://app.kestal.example/devices");
    const WindowAttributes& attributes = fakes.desktop.windows.back()->attributes;
    EXPECT_DOUBLE_EQ(attributes.inner_width, c.width);
    EXPECT_DOUBLE_EQ(attributes.inner_height, c.height);
    EXPECT_FALSE(attributes.outer_x);
    EXPECT_FALSE(attributes.maximized);
  }
}

TEST_F(WindowsLoop, PcWindowsOpenAtTheirPcsPlaceOrDownTheCascade) {
  put_file("pc-windows.txt", "7 300 200 1000 700 1\n");
  put_file("pc-window.txt", "100 100 900 600 0");
  open_pc(pair7);
  open_pc("https://app.kestal.example/pair?pid=8");
  open_pc("https://app.kestal.example/devices");
  EXPECT_EQ(native(0).attributes.outer_x, 300);
  EXPECT_TRUE(native(0).attributes.maximized);
  EXPECT_EQ(native(0).attributes.inner_width, 1000);
  EXPECT_EQ(native(1).attributes.outer_x, 100 + 32) << "one window open already";
  EXPECT_EQ(native(1).attributes.outer_y, 100 + 32);
  EXPECT_EQ(native(2).attributes.outer_x, 100 + 64);
  EXPECT_EQ(native(2).attributes.inner_height, 600);
}

TEST_F(WindowsLoop, APcWindowThatCannotBeMadeOpensInTheBrowser) {
  fakes.web->refuse_build = WebViewError{"the WebView2 runtime is not installed"};
  EXPECT_EQ(open_pc(pair7), 0u);
  EXPECT_EQ(fakes.log.lines,
            std::vector<std::string>{"no PC window (the WebView2 runtime is not installed); opening it in the browser"});
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{pair7});
  EXPECT_TRUE(native(0).destroyed);
}

TEST_F(WindowsLoop, AWindowThatCannotWatchItsPageStillOpens) {
  fakes.web->refuse_watch = WebViewError{"E_NOINTERFACE"};
  open_pc(pair7);
  EXPECT_EQ(state.pc_windows.size(), 1u);
  EXPECT_EQ(fakes.log.lines, (std::vector<std::string>{"this window can't watch its web view: E_NOINTERFACE",
                                                       "this PC window can't go full screen: E_NOINTERFACE"}));
}

TEST_F(WindowsLoop, PcFilterAndPageMessagesPostTheirEvents) {
  const WindowId pc = open_pc(pair7);
  auto& settings = view(0).settings;
  EXPECT_EQ(settings.navigation_filter("https://account.kestal.example/sign-in"), NavigationDecision::Allow);
  EXPECT_EQ(settings.navigation_filter("http://localhost:9091/"), NavigationDecision::Refuse);
  settings.page_message("keys:on");
  settings.page_message("keys:off");
  settings.page_message("open:https://elsewhere.example/doc");
  settings.page_message("retry");
  const auto inputs = posted();
  ASSERT_EQ(inputs.size(), 4u);
  const auto event_at = [&](std::size_t i) { return std::get<ApplicationEvent>(inputs[i]); };
  EXPECT_EQ(std::get<event::OpenInBrowser>(event_at(0)).address, "http://localhost:9091/");
  EXPECT_EQ(std::get<event::KeysRequested>(event_at(1)).window, pc);
  EXPECT_TRUE(std::get<event::KeysRequested>(event_at(1)).on);
  EXPECT_FALSE(std::get<event::KeysRequested>(event_at(2)).on);
  EXPECT_EQ(std::get<event::OpenInBrowser>(event_at(3)).address, "https://elsewhere.example/doc");
}

TEST_F(WindowsLoop, KeysRequestedTreatsAWindowInFrontAsFocusedFirst) {
  const WindowId pc = open_pc(pair7);
  const std::string id = std::to_string(pc);
  handle(event::KeysRequested{pc, true});
  native(0).focused = true;
  handle(event::KeysRequested{pc, true});
  handle(event::KeysRequested{pc, false});
  handle(event::KeysRequested{999, true});
  EXPECT_EQ(fakes.window_keys.calls, (std::vector<std::string>{"requested " + id + " on", "focus " + id + " on",
                                                               "requested " + id + " on", "requested " + id + " off"}));
}

TEST_F(WindowsLoop, FullScreenFollowsThePageAndARepeatChangesNothing) {
  const WindowId pc = open_pc(pair7);
  view(0).full_screen_changed(true);
  pump();
  handle(event::FullScreenRequested{pc, true});
  view(0).full_screen_changed(false);
  pump();
  handle(event::FullScreenRequested{pc, false});
  handle(event::FullScreenRequested{999, true});
  EXPECT_EQ(native(0).full_screen_calls, (std::vector<bool>{true, false}));
}

TEST_F(WindowsLoop, RunScriptGoesToThatWindowsPage) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  handle(event::RunScript{pc, "window.dispatchEvent(new Event('k'))"});
  handle(event::RunScript{999, "lost"});
  EXPECT_TRUE(view(0).asked.empty());
  EXPECT_EQ(view(1).asked, std::vector<std::string>{"script window.dispatchEvent(new Event('k'))"});
}

// --- window events, places and exits ---

TEST_F(WindowsLoop, ClosingReleasesKeysSavesThePlaceAndEndsOnlyWhenNothingIsLeft) {
  state.tray.reset();
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  const WindowId main = state.main_window->id();
  native(0).geometry = {false, false, false, 10, 20, 1500, 1000, 1.25};
  native(1).geometry = {false, false, false, -1900, 30, 1280, 800, 1};
  EXPECT_EQ(window_event(main, WindowEvent::Kind::CloseRequested), ControlFlow::wait());
  EXPECT_FALSE(state.main_window);
  EXPECT_TRUE(native(0).destroyed);
  EXPECT_TRUE(view(0).dropped);
  EXPECT_EQ(file("main-window.txt"), "10 20 1200 800 0");
  EXPECT_EQ(window_event(pc, WindowEvent::Kind::CloseRequested), ControlFlow::exit(0));
  EXPECT_EQ(file("pc-window.txt"), "-1900 30 1280 800 0");
  EXPECT_EQ(file("pc-windows.txt"), "7 -1900 30 1280 800 0\n");
  EXPECT_EQ(fakes.window_keys.calls,
            (std::vector<std::string>{"closed " + std::to_string(main), "closed " + std::to_string(pc)}));
}

TEST_F(WindowsLoop, ClosingWindowsKeepsRunningWhileTheTrayIsThere) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  EXPECT_EQ(window_event(pc, WindowEvent::Kind::CloseRequested), ControlFlow::wait());
  EXPECT_EQ(window_event(state.main_window->id(), WindowEvent::Kind::CloseRequested), ControlFlow::wait());
  EXPECT_EQ(window_event(pc, WindowEvent::Kind::CloseRequested), ControlFlow::wait()) << "already gone";
}

TEST_F(WindowsLoop, HideIconOnlyThenClosingTheLastPcWindowEnds) {
  const WindowId pc = open_pc(pair7);
  fakes.task_dialogs.result = {0, hide_icon_button_id};
  EXPECT_EQ(handle(event::MenuCommand{"quit"}), ControlFlow::wait());
  EXPECT_FALSE(state.tray);
  EXPECT_EQ(window_event(pc, WindowEvent::Kind::CloseRequested), ControlFlow::exit(0));
}

TEST_F(WindowsLoop, ServiceStoppedClosesTheMainWindowLikeTheUserWould) {
  open_main(ServiceState::Running);
  open_pc(pair7);
  native(0).geometry = {false, false, false, 5, 6, 1000, 700, 1};
  EXPECT_EQ(handle(event::ServiceStopped{}), ControlFlow::wait());
  EXPECT_EQ(fakes.window_keys.calls, std::vector<std::string>{"closed " + std::to_string(native(0).id)});
  EXPECT_EQ(file("main-window.txt"), "5 6 1000 700 0");
  EXPECT_FALSE(state.tray);
}

TEST_F(WindowsLoop, FocusChangesReachTheKeyboardCapture) {
  const WindowId pc = open_pc(pair7);
  window_event(pc, WindowEvent::Kind::Focused, true);
  window_event(pc, WindowEvent::Kind::Focused, false);
  window_event(999, WindowEvent::Kind::Focused, true);
  const std::string id = std::to_string(pc);
  EXPECT_EQ(fakes.window_keys.calls, (std::vector<std::string>{"focus " + id + " on", "focus " + id + " off"}));
}

TEST_F(WindowsLoop, MovedPlacesAreSavedOnceASecondAfterTheLastMove) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  const WindowId main = state.main_window->id();
  native(0).geometry = {false, false, false, 1, 2, 1200, 820, 1};
  native(1).geometry = {false, false, false, 3, 4, 1280, 800, 1};
  // Dragging both windows alternately for three seconds writes nothing yet.
  for (int step = 0; step < 30; ++step) {
    native(step % 2).geometry.outer_x += 1;
    window_event(step % 2 ? pc : main, step % 3 ? WindowEvent::Kind::Moved : WindowEvent::Kind::Resized);
    fakes.clock.advance(100ms);
  }
  EXPECT_EQ(fakes.place_files.writes, 0);
  const ControlFlow flow = handle(event::ServiceRunning{true});
  ASSERT_EQ(flow.kind, ControlFlow::Kind::WaitUntil);
  fakes.clock.at = flow.deadline;
  EXPECT_EQ(handle(DeadlinePassed{}), ControlFlow::wait());
  EXPECT_EQ(file("main-window.txt"), "16 2 1200 820 0");
  EXPECT_EQ(file("pc-windows.txt"), "7 18 4 1280 800 0\n");
  EXPECT_EQ(file("pc-window.txt"), "(none)") << "only a close writes the last PC window's place";
  EXPECT_EQ(fakes.place_files.writes, 2);
}

TEST_F(WindowsLoop, TheSessionsEndWritesEveryPendingPlace) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  native(0).geometry = {false, false, false, 1, 2, 1200, 820, 1};
  native(1).geometry = {false, false, true, 3, 4, 1280, 800, 1};  // maximized, with no stored place
  const WindowId other = open_pc("https://app.kestal.example/pair?pid=9");
  native(2).geometry = {false, false, false, 7, 8, 1000, 600, 1};
  window_event(state.main_window->id(), WindowEvent::Kind::Moved);
  window_event(pc, WindowEvent::Kind::Moved);
  window_event(other, WindowEvent::Kind::Resized);
  EXPECT_EQ(handle(SessionEnd{}), ControlFlow::exit(0));
  EXPECT_EQ(file("main-window.txt"), "1 2 1200 820 0");
  EXPECT_EQ(file("pc-windows.txt"), "9 7 8 1000 600 0\n") << "a maximized window with no earlier place keeps none";
  EXPECT_FALSE(state.place_save_deadline);
}

// taskkill closes the program, not one window: with PC windows open the run ends all the same,
// their places written as at the session's end.
TEST_F(WindowsLoop, ACloseOfTheProgramEndsTheRunWithItsWindowsAndWritesTheirPlaces) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  native(0).geometry = {false, false, false, 1, 2, 1200, 820, 1};
  native(1).geometry = {false, false, false, 3, 4, 1280, 800, 1};
  window_event(state.main_window->id(), WindowEvent::Kind::Moved);
  window_event(pc, WindowEvent::Kind::Resized);
  EXPECT_EQ(handle(ProgramCloseRequested{}), ControlFlow::exit(0));
  EXPECT_EQ(file("main-window.txt"), "1 2 1200 820 0");
  EXPECT_EQ(file("pc-windows.txt"), "7 3 4 1280 800 0\n");
  EXPECT_EQ(fakes.service.quit_workers, 0);
}

TEST_F(WindowsLoop, AWindowClosedBeforeTheDeadlineIsNotSavedAgain) {
  const WindowId pc = open_pc(pair7);
  native(0).geometry = {false, false, false, 3, 4, 1280, 800, 1};
  window_event(pc, WindowEvent::Kind::Moved);
  window_event(pc, WindowEvent::Kind::CloseRequested);
  const int writes = fakes.place_files.writes;
  fakes.clock.advance(2s);
  handle(DeadlinePassed{});
  EXPECT_EQ(fakes.place_files.writes, writes);
}

// --- recovery from web view failures ---

TEST_F(WindowsLoop, ThreeReloadsInAMinuteThenTheBoxThenReloadsAgain) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  for (int i = 0; i < 4; ++i) {
    view(1).process_failed(1);
    pump();
    fakes.clock.advance(19s);
  }
  EXPECT_EQ(view(1).asked, (std::vector<std::string>{"reload", "reload", "reload"}));
  ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
  EXPECT_EQ(fakes.dialogs.boxes[0],
            (test::Box{state.main_window->id(), "Kestal's window stopped working",
                       "Its page keeps closing. Close this window and open Kestal again; Kestal itself and your PC's "
                       "sessions keep running.",
                       0x30}));
  EXPECT_EQ(fakes.log.lines.back(), "a WebView2 process failed (kind 1): GiveUp");
  EXPECT_EQ(fakes.log.lines.front(), "a WebView2 process failed (kind 1): Reload");
  // 76 s after the first failure, the oldest has been forgotten.
  handle(event::WebViewProcessFailed{pc, 2});
  EXPECT_EQ(view(1).asked.size(), 4u);
  EXPECT_TRUE(view(0).asked.empty()) << "the main window counts its own failures";
}

TEST_F(WindowsLoop, APageBusyForTenSecondsIsReloadedOnceUntilItAnswersAgain) {
  const WindowId pc = open_pc(pair7);
  // WebView2 reports a busy page again every few seconds for as long as it stays busy.
  for (int i = 0; i < 4; ++i) {
    handle(event::WebViewProcessFailed{pc, 2});
    fakes.clock.advance(3s);
  }
  EXPECT_EQ(view(0).asked, std::vector<std::string>{"reload"});
  EXPECT_EQ(fakes.log.lines, std::vector<std::string>{"a WebView2 process failed (kind 2): Reload"});
  EXPECT_EQ(state.pc_windows[0].failures.size(), 1u);
  // The reload finished: the page answers, and the next busy spell counts again.
  view(0).settings.load_finished(LoadFinished{pair7, true, 200, 0});
  pump();
  handle(event::WebViewProcessFailed{pc, 2});
  EXPECT_EQ(view(0).asked.size(), 2u);
  // Half a minute without a report is a new spell too, even without a load.
  fakes.clock.advance(30s);
  handle(event::WebViewProcessFailed{pc, 2});
  EXPECT_EQ(view(0).asked.size(), 3u);
  EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(WindowsLoop, ABusyPageThatGaveUpShowsOneBoxNotOnePerReport) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  for (int i = 0; i < 3; ++i) handle(event::WebViewProcessFailed{pc, 1});
  EXPECT_EQ(view(1).asked.size(), 3u);
  for (int i = 0; i < 4; ++i) {
    handle(event::WebViewProcessFailed{pc, 2});
    fakes.clock.advance(3s);
  }
  EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
  EXPECT_EQ(view(1).asked.size(), 3u);
  EXPECT_EQ(fakes.log.lines.back(), "a WebView2 process failed (kind 2): GiveUp");
}

TEST_F(WindowsLoop, NoSecondBoxForAWindowWhileItsBoxIsUp) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  const WindowId main = state.main_window->id();
  for (int i = 0; i < 3; ++i) {
    handle(event::WebViewProcessFailed{pc, 1});
    handle(event::WebViewProcessFailed{main, 1});
  }
  // Should failures be handled while the box is up, that window shows no second box; another
  // window's box still shows.
  fakes.dialogs.while_open = [&] {
    handle(event::WebViewProcessFailed{pc, 1});
    if (fakes.dialogs.open == 1) handle(event::WebViewProcessFailed{main, 1});
  };
  handle(event::WebViewProcessFailed{pc, 1});
  EXPECT_EQ(fakes.dialogs.boxes.size(), 2u);
  EXPECT_TRUE(state.give_up_boxes.empty()) << "every box was closed";
  // Once the box is closed, a further failure shows it again.
  fakes.dialogs.while_open = nullptr;
  handle(event::WebViewProcessFailed{pc, 1});
  EXPECT_EQ(fakes.dialogs.boxes.size(), 3u);
}

TEST_F(WindowsLoop, TwoWindowsCountTheirFailuresSeparately) {
  const WindowId a = open_pc(pair7);
  const WindowId b = open_pc("https://app.kestal.example/pair?pid=8");
  for (int i = 0; i < 3; ++i) handle(event::WebViewProcessFailed{a, 1});
  handle(event::WebViewProcessFailed{b, 1});
  EXPECT_TRUE(fakes.dialogs.boxes.empty());
  EXPECT_EQ(view(1).asked, std::vector<std::string>{"reload"});
  handle(event::WebViewProcessFailed{a, 1});
  ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
  EXPECT_EQ(fakes.dialogs.boxes[0].owner, std::nullopt) << "no main window to own it";
}

TEST_F(WindowsLoop, AnEndedBrowserRebuildsThePcWindowWhereItWasWithItsFailures) {
  const WindowId first = open_pc("https://app.kestal.example/devices");
  const WindowId crashed = open_pc(pair7);
  native(1).geometry = {false, false, false, 640, 300, 1500, 1100, 1.25};
  handle(event::WebViewProcessFailed{crashed, 1});
  fakes.clock.advance(5s);
  handle(event::WebViewProcessFailed{crashed, 0});
  EXPECT_EQ(fakes.log.lines.back(), "a WebView2 process failed (kind 0): Recreate");
  EXPECT_TRUE(native(1).destroyed);
  EXPECT_TRUE(view(1).dropped);
  EXPECT_EQ(file("pc-window.txt"), "(none)") << "a rebuilt window's place is not saved";
  ASSERT_EQ(state.pc_windows.size(), 2u);
  EXPECT_EQ(state.pc_windows[0].id(), first);
  const WebWindow& rebuilt = state.pc_windows[1];
  EXPECT_NE(rebuilt.id(), crashed);
  EXPECT_EQ(rebuilt.url, pair7);
  EXPECT_EQ(rebuilt.pid, "7");
  EXPECT_EQ(rebuilt.failures.size(), 2u);
  EXPECT_EQ(content_of(view(2)), "address " + pair7);
  const WindowAttributes& attributes = native(2).attributes;
  EXPECT_EQ(attributes.outer_x, 640);
  EXPECT_EQ(attributes.outer_y, 300);
  EXPECT_DOUBLE_EQ(attributes.inner_width, 1200);
  EXPECT_DOUBLE_EQ(attributes.inner_height, 880);
  // The carried failures count: one more within the minute, then the box.
  handle(event::WebViewProcessFailed{rebuilt.id(), 1});
  handle(event::WebViewProcessFailed{state.pc_windows[1].id(), 1});
  EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
}

TEST_F(WindowsLoop, APcWindowThatCannotBeRebuiltOpensInTheBrowser) {
  const WindowId pc = open_pc(pair7);
  fakes.desktop.refuse = "no more windows";
  handle(event::WebViewProcessFailed{pc, 0});
  EXPECT_TRUE(state.pc_windows.empty());
  EXPECT_EQ(fakes.log.lines.back(), "no PC window again (no more windows); opening it in the browser");
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{pair7});
}

TEST_F(WindowsLoop, AnEndedBrowserRebuildsTheMainWindowWithAFreshTicket) {
  open_main(ServiceState::Running);
  const WindowId old = state.main_window->id();
  native(0).geometry = {false, false, false, 40, 50, 1000, 700, 1};
  handle(event::WebViewProcessFailed{old, 0});
  ASSERT_TRUE(state.main_window);
  EXPECT_NE(state.main_window->id(), old);
  EXPECT_TRUE(native(0).destroyed);
  EXPECT_EQ(content_of(view(1)), "html " + starting_page());
  pump();
  EXPECT_EQ(view(1).asked, std::vector<std::string>{"address " + with_ticket});
  EXPECT_EQ(state.main_window->failures.size(), 1u);
  EXPECT_EQ(native(1).attributes.outer_x, 40);
  EXPECT_EQ(native(1).attributes.inner_width, 1000);
  EXPECT_EQ(file("main-window.txt"), "(none)");
}

TEST_F(WindowsLoop, AWindowThatGoesAfterAFailureIsClosedForTheKeyboard) {
  // A window whose record goes reports no focus loss any more: the keyboard must hear of it,
  // or it keeps the dead window focused and capturing, with its keys held.
  open_main(ServiceState::Running);
  const struct {
    const char* name;
    std::function<WindowId()> fail;  // returns the window that went
  } cases[] = {
      {"a PC window rebuilt after its browser ended",
       [this] {
         const WindowId pc = open_pc(pair7);
         handle(event::WebViewProcessFailed{pc, 0});
         return pc;
       }},
      {"the main window rebuilt after its browser ended",
       [this] {
         const WindowId main = state.main_window->id();
         handle(event::WebViewProcessFailed{main, 0});
         return main;
       }},
      {"a PC window whose web view failed late",
       [this] {
         const WindowId pc = open_pc("https://app.kestal.example/pair?pid=9");
         fakes.web->built.back()->settings.build_failed(WebViewError{"the page scripts couldn't be added"});
         pump();
         return pc;
       }},
      {"the main window whose web view failed late",
       [this] {
         const WindowId main = state.main_window->id();
         const std::size_t its_view = fakes.web->built.size() - 2;  // the PC window came after it
         fakes.web->built.at(its_view)->settings.build_failed(WebViewError{"the runtime couldn't start"});
         pump();
         return main;
       }},
  };
  for (const auto& c : cases) {
    fakes.window_keys.calls.clear();
    const WindowId gone = c.fail();
    ASSERT_FALSE(find_window(state, gone)) << c.name;
    const auto& calls = fakes.window_keys.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "closed " + std::to_string(gone)), 1) << c.name;
  }
}

TEST_F(WindowsLoop, OnlyTheWindowsOwnPagesMayReadTheClipboard) {
  open_main(ServiceState::Running);
  open_pc(pair7);
  const auto& main_may = view(0).settings.may_read_clipboard;
  const auto& pc_may = view(1).settings.may_read_clipboard;
  ASSERT_TRUE(main_may && pc_may);
  const struct {
    const char* address;
    bool main;
    bool pc;
  } cases[] = {
      {"http://localhost:9091/desk", true, false},
      {"http://127.0.0.1:9091/", true, false},
      {"about:blank", true, false},  // the local pages, shown from text
      {"http://localhost:9092/", false, false},
      {"https://app.kestal.example/pair?pid=7", false, true},
      {"https://account.kestal.example/login", false, true},
      {"https://app.kestal.example:8443/", false, false},
      {"https://ads.example/frame", false, false},
      {"not an address", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(main_may(c.address), c.main) << c.address;
    EXPECT_EQ(pc_may(c.address), c.pc) << c.address;
  }
}

// --- Web views that fail after the window was made ---

TEST_F(WindowsLoop, AMainWindowWhoseWebViewFailsLateGoesAndKestalOpensAsABrowserApp) {
  for (const ServiceState service : {ServiceState::Running, ServiceState::NotRunning}) {
    test::FakePorts case_fakes;
    case_fakes.service.ticket = ticket;
    auto case_queue = std::make_shared<EventQueue>(nullptr);
    AppState fresh;
    fresh.proxy = EventProxy{case_queue};
    fresh.web_context = case_fakes.web;
    fresh.main_url = main_url;
    fresh.service_running = service;
    fresh.tray = test::fake_tray(screen);
    ControlFlow flow;
    test::handle_watched(event::ShowMainWindow{}, fresh, case_fakes);
    ASSERT_TRUE(fresh.main_window);
    const WindowId id = fresh.main_window->id();
    const int starts = case_fakes.service.starts;

    // The platform reports the failure from its completion handler, which only posts.
    case_fakes.web->built.at(0)->settings.build_failed(WebViewError{"the web view couldn't be created (error 2147500036)"});
    EXPECT_TRUE(fresh.main_window) << "the handler changes no state itself";
    auto input = case_queue->take();
    ASSERT_TRUE(input);
    const auto* failed = std::get_if<WebViewBuildFailed>(&*input);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->window, id);
    flow = test::handle_watched(std::move(*input), fresh, case_fakes);
    // The window's own ticket, asked as it opened, comes for a window that is gone.
    test::answer_all(fresh, case_fakes, *case_queue);

    EXPECT_FALSE(fresh.main_window);
    EXPECT_TRUE(case_fakes.desktop.windows.at(0)->destroyed);
    EXPECT_TRUE(case_fakes.web->built.at(0)->dropped);
    EXPECT_EQ(case_fakes.log.lines, std::vector<std::string>{"no window (the web view couldn't be created (error "
                                                             "2147500036)); opening Kestal without it"});
    EXPECT_EQ(case_fakes.shell.opened_as_app, std::vector<std::string>{with_ticket});
    EXPECT_EQ(case_fakes.service.starts, starts) << "a start already asked for is not asked again";
    EXPECT_EQ(flow, ControlFlow::wait()) << "the tray is still there";
  }
}

TEST_F(WindowsLoop, APcWindowWhoseWebViewFailsLateOpensInTheBrowser) {
  const WindowId kept = open_pc("https://app.kestal.example/devices");
  const WindowId failing = open_pc(pair7);
  view(1).settings.build_failed(WebViewError{"the page scripts couldn't be added"});
  pump();
  ASSERT_EQ(state.pc_windows.size(), 1u);
  EXPECT_EQ(state.pc_windows[0].id(), kept);
  EXPECT_TRUE(native(1).destroyed);
  EXPECT_EQ(fakes.log.lines,
            std::vector<std::string>{"no PC window (the page scripts couldn't be added); opening it in the browser"});
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{pair7});
  EXPECT_EQ(file("pc-window.txt"), "(none)") << "a window that never showed its page leaves no place";

  // A late failure of a window that is gone already changes nothing.
  handle(WebViewBuildFailed{failing, "again"});
  EXPECT_EQ(fakes.log.lines.size(), 1u);
}

TEST_F(WindowsLoop, ARebuiltWindowWhoseWebViewFailsLateFollowsTheRebuildsRules) {
  const WindowId pc = open_pc(pair7);
  handle(event::WebViewProcessFailed{pc, 0});
  ASSERT_EQ(state.pc_windows.size(), 1u);
  view(1).settings.build_failed(WebViewError{"the WebView2 runtime couldn't start"});
  pump();
  EXPECT_TRUE(state.pc_windows.empty());
  EXPECT_EQ(fakes.log.lines.back(), "no PC window again (the WebView2 runtime couldn't start); opening it in the browser");
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{pair7});

  open_main(ServiceState::Running);
  handle(event::WebViewProcessFailed{state.main_window->id(), 0});
  ASSERT_TRUE(state.main_window);
  fakes.web->built.back()->settings.build_failed(WebViewError{"the web view couldn't be created"});
  pump();
  EXPECT_FALSE(state.main_window);
  EXPECT_EQ(fakes.log.lines.back(), "no window (the web view couldn't be created); opening Kestal without it");
  EXPECT_EQ(fakes.shell.opened_as_app, std::vector<std::string>{with_ticket});
}

TEST_F(WindowsLoop, AReachOnlyMainWindowWhoseWebViewFailsLateOpensTheWebAppInTheBrowser) {
  state.reach_only = true;
  state.main_url = "https://app.kestal.example/";
  handle(event::ShowMainWindow{});
  ASSERT_TRUE(state.main_window);
  view(0).settings.build_failed(WebViewError{"the web view couldn't be created"});
  pump();
  EXPECT_FALSE(state.main_window);
  EXPECT_EQ(fakes.log.lines,
            std::vector<std::string>{"no window (the web view couldn't be created); opening the web app in the browser"});
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{"https://app.kestal.example/"});
  EXPECT_EQ(fakes.service.starts, 0);
}

TEST_F(WindowsLoop, AMaximizedWindowComesBackMaximizedOnItsMonitor) {
  fakes.desktop.screens = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  put_file("main-window.txt", "2100 100 1000 700 1");
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  // Both maximized on the second monitor: their frames start a few pixels outside it.
  native(0).geometry = {false, false, true, 1912, -8, 2560, 1380, 1};
  native(1).geometry = {false, false, true, 1912, -8, 2560, 1380, 1};
  handle(event::WebViewProcessFailed{state.main_window->id(), 0});
  handle(event::WebViewProcessFailed{pc, 0});
  ASSERT_EQ(fakes.desktop.windows.size(), 4u);
  // The main window restores to its stored place there; the PC window, with none, to the
  // monitor's corner at its default size.
  const WindowAttributes& main = native(2).attributes;
  EXPECT_TRUE(main.maximized);
  EXPECT_EQ(main.outer_x, 2100);
  EXPECT_EQ(main.outer_y, 100);
  EXPECT_DOUBLE_EQ(main.inner_width, 1000);
  const WindowAttributes& pc_window = native(3).attributes;
  EXPECT_TRUE(pc_window.maximized);
  EXPECT_EQ(pc_window.outer_x, 1920);
  EXPECT_EQ(pc_window.outer_y, 0);
  EXPECT_DOUBLE_EQ(pc_window.inner_width, 1280);
  EXPECT_DOUBLE_EQ(pc_window.inner_height, 800);
}

TEST_F(WindowsLoop, OtherFailureKindsAndUnknownWindowsOnlyLog) {
  const WindowId pc = open_pc(pair7);
  handle(event::WebViewProcessFailed{pc, 6});
  handle(event::WebViewProcessFailed{pc, 0x80000000u});
  handle(event::WebViewProcessFailed{999, 1});
  EXPECT_EQ(fakes.log.lines.size(), 2u);
  EXPECT_EQ(fakes.log.lines[0], "a WebView2 process failed (kind 6): Nothing");
  EXPECT_TRUE(view(0).asked.empty());
  EXPECT_EQ(state.pc_windows[0].id(), pc);
}

// --- Web views that never finish their setup ---

TEST_F(WindowsLoop, AWebViewNotReadyWithinTheLimitTakesTheLateFailurePath) {
  const struct {
    const char* name;
    bool main;
    const char* line;
  } cases[] = {
      {"main window", true, "no window (the web view wasn't ready within 60 seconds); opening Kestal without it"},
      {"PC window", false, "no PC window (the web view wasn't ready within 60 seconds); opening it in the browser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePorts case_fakes;
    case_fakes.service.ticket = ticket;
    case_fakes.web->set_up_later = true;
    auto case_queue = std::make_shared<EventQueue>(nullptr);
    AppState fresh;
    fresh.proxy = EventProxy{case_queue};
    fresh.web_context = case_fakes.web;
    fresh.main_url = main_url;
    fresh.service_running = ServiceState::Running;
    fresh.tray = test::fake_tray(screen);
    const auto start = case_fakes.clock.now();
    ControlFlow flow;
    handle_loop_input(c.main ? LoopInput{event::ShowMainWindow{}} : LoopInput{event::OpenPcWindow{pair7}}, fresh,
                      flow, case_fakes.ports);
    ASSERT_EQ(case_fakes.web->built.size(), 1u);
    // The loop waits no longer than the limit: the platform may never answer.
    EXPECT_EQ(flow, ControlFlow::wait_until(start + 60s));
    case_fakes.clock.advance(59s);
    handle_loop_input(DeadlinePassed{}, fresh, flow, case_fakes.ports);
    EXPECT_TRUE(fresh.main_window || !fresh.pc_windows.empty()) << "not before the limit";
    EXPECT_TRUE(case_fakes.log.lines.empty());
    case_fakes.clock.advance(1s);
    handle_loop_input(DeadlinePassed{}, fresh, flow, case_fakes.ports);
    EXPECT_FALSE(fresh.main_window);
    EXPECT_TRUE(fresh.pc_windows.empty());
    EXPECT_TRUE(case_fakes.web->built[0]->dropped) << "what the platform hands over later finds no web view";
    EXPECT_TRUE(case_fakes.desktop.windows.at(0)->destroyed);
    EXPECT_EQ(case_fakes.log.lines, std::vector<std::string>{c.line});
    if (c.main) {
      // The fallback's address waits for its ticket, which a worker fetches.
      test::answer_all(fresh, case_fakes, *case_queue);
      EXPECT_EQ(case_fakes.shell.opened_as_app, std::vector<std::string>{with_ticket});
    } else {
      EXPECT_EQ(case_fakes.shell.opened, std::vector<std::string>{pair7});
    }
    EXPECT_EQ(flow, ControlFlow::wait()) << "no deadline is left";
  }
}

TEST_F(WindowsLoop, AWebViewReadyInTimeKeepsItsWindowAndWakesNoOne) {
  fakes.web->set_up_later = true;
  const WindowId slow = open_pc(pair7);
  fakes.clock.advance(10s);
  const WindowId ready = open_pc("https://app.kestal.example/pair?pid=8");
  EXPECT_EQ(next_wake_up(state, std::nullopt), ControlFlow::wait_until(fakes.clock.now() + 50s)) << "the nearer one";
  view(0).being_set_up = false;
  view(1).being_set_up = false;
  EXPECT_EQ(handle(event::TitleChanged{ready, "PC 8"}), ControlFlow::wait()) << "ready web views keep no deadline";
  fakes.clock.advance(2min);
  handle(DeadlinePassed{});
  EXPECT_EQ(state.pc_windows.size(), 2u);
  EXPECT_EQ(state.pc_windows[0].id(), slow);
  EXPECT_TRUE(fakes.log.lines.empty());
}

TEST_F(WindowsLoop, ARebuiltWindowNotReadyInTimeFollowsTheRebuildsRules) {
  const WindowId pc = open_pc(pair7);
  fakes.web->set_up_later = true;
  handle(event::WebViewProcessFailed{pc, 0});
  fakes.clock.advance(60s);
  handle(DeadlinePassed{});
  EXPECT_TRUE(state.pc_windows.empty());
  EXPECT_EQ(fakes.log.lines.back(),
            "no PC window again (the web view wasn't ready within 60 seconds); opening it in the browser");
}

// --- A page that never answers again ---

TEST_F(WindowsLoop, APageStillHungHalfAMinuteAfterItsReloadIsRebuiltAndCounted) {
  open_main(ServiceState::Running);
  const WindowId hung = open_pc(pair7);
  // WebView2 reports the page every few seconds for as long as it stays unresponsive.
  for (int second = 0; second < 30; second += 3) {
    handle(event::WebViewProcessFailed{hung, 2});
    fakes.clock.advance(3s);
  }
  EXPECT_EQ(view(1).asked, std::vector<std::string>{"reload"});
  EXPECT_EQ(fakes.desktop.windows.size(), 2u) << "not rebuilt before half a minute";
  handle(event::WebViewProcessFailed{hung, 2});
  EXPECT_EQ(fakes.log.lines.back(), "a WebView2 process failed (kind 2): Recreate");
  ASSERT_EQ(state.pc_windows.size(), 1u);
  const WindowId rebuilt = state.pc_windows[0].id();
  EXPECT_NE(rebuilt, hung);
  EXPECT_TRUE(view(1).dropped);
  EXPECT_EQ(content_of(view(2)), "address " + pair7);
  EXPECT_EQ(view(1).asked, std::vector<std::string>{"reload"}) << "one reload, then the rebuild";
  // The rebuild was the second recovery within the minute: a third reloads, the fourth gives up.
  handle(event::WebViewProcessFailed{rebuilt, 1});
  EXPECT_TRUE(fakes.dialogs.boxes.empty());
  handle(event::WebViewProcessFailed{rebuilt, 1});
  EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
  EXPECT_EQ(fakes.log.lines.back(), "a WebView2 process failed (kind 1): GiveUp");
}

TEST_F(WindowsLoop, AHungPageThatGaveUpIsNotRebuiltLater) {
  open_main(ServiceState::Running);
  const WindowId pc = open_pc(pair7);
  for (int i = 0; i < 3; ++i) handle(event::WebViewProcessFailed{pc, 1});
  for (int second = 0; second <= 45; second += 3) {
    handle(event::WebViewProcessFailed{pc, 2});
    fakes.clock.advance(3s);
  }
  EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
  EXPECT_EQ(state.pc_windows[0].id(), pc) << "the window is left as it is";
  EXPECT_EQ(fakes.desktop.windows.size(), 2u);
}

// --- Closing a window among others ---

TEST_F(WindowsLoop, AClosingPcWindowsPageGoesBeforeItsWindowWhereverItIsInTheList) {
  enum class Close { ByThePerson, RebuiltAfterItsBrowserEnded, FailedLate };
  for (const Close how : {Close::ByThePerson, Close::RebuiltAfterItsBrowserEnded, Close::FailedLate}) {
    SCOPED_TRACE(static_cast<int>(how));
    state.pc_windows.clear();
    const std::size_t first = fakes.web->built.size();
    const WindowId closing = open_pc(pair7);
    open_pc("https://app.kestal.example/pair?pid=8");
    open_pc("https://app.kestal.example/pair?pid=9");
    bool window_there = false;
    const auto record = fakes.desktop.window(closing);
    view(first).on_drop = [&] { window_there = !record->destroyed; };
    switch (how) {
      case Close::ByThePerson: window_event(closing, WindowEvent::Kind::CloseRequested); break;
      case Close::RebuiltAfterItsBrowserEnded: handle(event::WebViewProcessFailed{closing, 0}); break;
      case Close::FailedLate: handle(WebViewBuildFailed{closing, "no controller"}); break;
    }
    EXPECT_TRUE(view(first).dropped);
    EXPECT_TRUE(window_there) << "the window went before its page";
    EXPECT_TRUE(record->destroyed);
    view(first).on_drop = nullptr;
  }
}

}  // namespace
}  // namespace kestal
