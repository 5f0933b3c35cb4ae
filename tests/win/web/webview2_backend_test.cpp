#include <gtest/gtest.h>

#include <algorithm>

#include "sys/unique_handle.h"
#include "files/file_system.h"
#include "web/fake_webview2.h"
#include "web/page_scripts.h"
#include "web/webview2_context.h"

namespace kestal::win {
namespace {

namespace fake = test::fake_webview2;

WebView2Exports fake_exports() {
  WebView2Exports exports;
  exports.create_environment = reinterpret_cast<WebView2Exports::CreateEnvironment>(&fake_create_environment);
  exports.browser_version = reinterpret_cast<WebView2Exports::BrowserVersion>(&fake_browser_version);
  return exports;
}

// The calls since the last look, so each step of a test sees only what it caused.
std::vector<std::string> take_calls() { return std::exchange(fake::calls(), {}); }

std::ptrdiff_t position(const std::vector<std::string>& calls, std::string_view call) {
  auto it = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(call); });
  return it == calls.end() ? -1 : it - calls.begin();
}

class WebView2Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"Kestal.WebView2BackendTest";
    ::RegisterClassExW(&cls);
    window.reset(::CreateWindowExW(0, cls.lpszClassName, L"Kestal", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                   nullptr, cls.hInstance, nullptr));
    ASSERT_TRUE(window);
  }
  void TearDown() override {
    view.reset();
    context.reset();
    EXPECT_EQ(fake::registered_handlers(), 0) << "handlers still registered after the web view was dropped";
    EXPECT_EQ(fake::outstanding_references(), 0) << "references to the runtime's objects leaked";
    fake::reset();
  }

  WindowId id() const { return reinterpret_cast<WindowId>(window.get()); }

  WebViewSettings settings() {
    WebViewSettings s;
    s.init_script = "window.openReplaced = true;";
    s.background = {11, 18, 32, 255};
    s.navigation_filter = [this](std::string_view address) {
      seen.push_back("filter " + std::string(address));
      return address.starts_with("http://localhost:9091/") ? NavigationDecision::Allow : NavigationDecision::Refuse;
    };
    s.new_window = [this](std::string_view address) { seen.push_back("new window " + std::string(address)); };
    s.page_message = [this](std::string_view text) { seen.push_back("message " + std::string(text)); };
    s.title_changed = [this](std::string_view title) { seen.push_back("title " + std::string(title)); };
    s.load_finished = [this](const LoadFinished& load) {
      seen.push_back("loaded " + load.address + (load.success ? " ok " : " failed ") + std::to_string(load.http_status) +
                     " " + std::to_string(load.web_error));
    };
    s.build_failed = [this](const WebViewError& error) { seen.push_back("build failed " + error.message); };
    s.may_read_clipboard = [this](std::string_view address) {
      seen.push_back("clipboard? " + std::string(address));
      return address.starts_with("http://localhost:9091/");
    };
    return s;
  }

  // A context and a web view whose controller exists; returns the calls of getting there.
  std::vector<std::string> build_ready(WebContent content = WebAddress{"http://localhost:9091/"}) {
    context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data\\Kestal\\WebView2");
    fake::complete_environment(S_OK);
    auto built = context->build(id(), settings(), std::move(content));
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(built));
    if (auto* made = std::get_if<std::unique_ptr<WebView>>(&built)) view = std::move(*made);
    fake::complete_controller(S_OK);
    fake::complete_script(S_OK);
    fake::complete_script(S_OK);
    return take_calls();
  }

  UniqueWindow window;
  std::shared_ptr<WebContext> context;
  std::unique_ptr<WebView> view;
  std::vector<std::string> seen;
};

TEST_F(WebView2Backend, RequestsWaitForTheControllerAndThenRunInOrderAfterTheSetUp) {
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data\\Kestal\\WebView2");
  EXPECT_EQ(take_calls(),
            std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions C:\\data\\Kestal\\WebView2"});
  // Its browser finds localhost at 127.0.0.1 only, where the local service listens.
  EXPECT_EQ(fake::browser_arguments(), "--host-resolver-rules=\"MAP localhost 127.0.0.1\"");

  // Built before the environment exists: nothing reaches WebView2 yet.
  auto built = context->build(id(), settings(), WebHtml{"<p>Starting</p>"});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(built));
  view = std::move(std::get<std::unique_ptr<WebView>>(built));
  EXPECT_FALSE(view->run_script("first()"));
  EXPECT_FALSE(view->load_address("http://localhost:9091/#kestal-local=abc"));
  EXPECT_EQ(view->current_address(), std::nullopt);
  EXPECT_TRUE(take_calls().empty());

  fake::complete_environment(S_OK);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"Environment.add_NewBrowserVersionAvailable",
                                                    "Environment5.add_BrowserProcessExited",
                                                    "Environment.CreateCoreWebView2Controller"}));
  EXPECT_FALSE(view->reload());
  EXPECT_TRUE(take_calls().empty()) << "a request reached WebView2 before its controller";

  fake::complete_controller(S_OK);
  auto calls = take_calls();
  // Nothing loads until WebView2 has said that both page scripts were added: only then are
  // they sure to run in the first document.
  fake::complete_script(S_OK);
  EXPECT_EQ(position(calls, "WebView.Navigate"), -1);
  EXPECT_TRUE(take_calls().empty()) << "a request ran after only one page script was added";
  fake::complete_script(S_OK);
  for (auto& call : take_calls()) calls.push_back(std::move(call));
  // The page scripts and the navigation filter are in place, and the background set, before
  // anything loads.
  const auto first_load = position(calls, "WebView.Navigate http://localhost:9091/#kestal-local=abc");
  ASSERT_GE(first_load, 0);
  for (const char* before : {"Controller2.put_DefaultBackgroundColor 255 11 18 32", "Controller.put_Bounds",
                             "Controller.put_IsVisible 1", "WebView.add_NavigationStarting",
                             "WebView.add_NewWindowRequested", "WebView.add_WebMessageReceived",
                             "WebView.add_PermissionRequested", "WebView.AddScriptToExecuteOnDocumentCreated"}) {
    const auto at = position(calls, before);
    EXPECT_GE(at, 0) << before;
    EXPECT_LT(at, first_load) << before;
  }
  // What was asked while building, in the order it was asked, less the starting page and its
  // script, which the address asked for after them replaced.
  const std::vector<std::string> asked(calls.begin() + first_load, calls.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"WebView.Navigate http://localhost:9091/#kestal-local=abc",
                                             "WebView.Reload"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "unexpected call"), 0);

  // Once ready, requests go straight through.
  EXPECT_FALSE(view->run_script("now()"));
  EXPECT_EQ(take_calls(), std::vector<std::string>{"WebView.ExecuteScript now()"});
}

TEST_F(WebView2Backend, TheChannelRunsEverywhereAndTheInitScriptOnlyInTheMainFrame) {
  std::vector<std::string> scripts;
  for (const auto& call : build_ready()) {
    if (call.starts_with("WebView.AddScriptToExecuteOnDocumentCreated ")) scripts.push_back(call.substr(44));
  }
  const std::string_view channel = ipc_channel_script();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], channel.substr(0, channel.find('\n')));
  EXPECT_EQ(scripts[1], "(function(){");
}

TEST_F(WebView2Backend, EventsReachTheSettingsHandlers) {
  build_ready();
  EXPECT_FALSE(fake::raise_navigation_starting(L"http://localhost:9091/desk"));
  EXPECT_TRUE(fake::raise_navigation_starting(L"https://elsewhere.example/"));
  EXPECT_TRUE(fake::raise_new_window(L"https://app.kestal.example/pair?pid=7"));
  fake::raise_web_message(L"retry");
  fake::raise_title(L"Devices \x2014 Kestal");
  fake::raise_navigation_completed(L"http://localhost:9091/desk", true, 200, 0);
  fake::raise_navigation_completed(L"http://localhost:9091/", false, 404, 0);
  fake::raise_navigation_completed(L"http://localhost:9091/", false, 0, 12);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "filter http://localhost:9091/desk", "filter https://elsewhere.example/",
                      "new window https://app.kestal.example/pair?pid=7", "message retry",
                      "title Devices \xe2\x80\x94 Kestal", "loaded http://localhost:9091/desk ok 200 0",
                      "loaded http://localhost:9091/ failed 404 0", "loaded http://localhost:9091/ failed 0 12"}));
  EXPECT_EQ(view->current_address(), "http://localhost:9091/");
}

TEST_F(WebView2Backend, OnlyTheWindowsOwnPagesMayReadTheClipboardAndTheGrantIsNotSaved) {
  build_ready();
  struct Case {
    COREWEBVIEW2_PERMISSION_KIND kind;
    const wchar_t* uri;
    COREWEBVIEW2_PERMISSION_STATE state;
  };
  const Case cases[] = {
      {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, L"http://localhost:9091/desk", COREWEBVIEW2_PERMISSION_STATE_ALLOW},
      {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, L"https://ads.example/frame", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, L"http://localhost:9091/desk", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {COREWEBVIEW2_PERMISSION_KIND_CAMERA, L"http://localhost:9091/desk", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, L"http://localhost:9091/desk", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fake::raise_permission(c.kind, c.uri), c.state) << c.kind;
    EXPECT_EQ(fake::last_saves_in_profile(), c.state == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? FALSE : -1) << c.kind;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"clipboard? http://localhost:9091/desk", "clipboard? https://ads.example/frame"}));
}

TEST_F(WebView2Backend, WatchersAskedBeforeTheControllerAreRegisteredWhenItComes) {
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  fake::complete_environment(S_OK);
  auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  view = std::move(std::get<std::unique_ptr<WebView>>(built));
  std::vector<std::uint32_t> failures;
  std::vector<bool> full_screen;
  std::vector<std::string> refused;
  view->watch_process_failures([&](std::uint32_t kind) { failures.push_back(kind); },
                               [&](const WebViewError& e) { refused.push_back(e.message); });
  view->watch_full_screen_element([&](bool on) { full_screen.push_back(on); },
                                  [&](const WebViewError& e) { refused.push_back(e.message); });
  EXPECT_EQ(fake::registered_handlers(), 0);
  fake::complete_controller(S_OK);
  fake::complete_script(S_OK);
  fake::complete_script(S_OK);
  fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  fake::raise_full_screen(true);
  fake::raise_full_screen(false);
  EXPECT_EQ(failures, std::vector<std::uint32_t>{1});
  EXPECT_EQ(full_screen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(refused.empty());
}

TEST_F(WebView2Backend, DroppingTheWebViewRemovesItsHandlersAndClosesTheController) {
  build_ready();
  view->watch_process_failures([](std::uint32_t) {}, [](const WebViewError&) {});
  EXPECT_GT(fake::registered_handlers(), 0);
  view.reset();
  const auto calls = take_calls();
  EXPECT_EQ(fake::registered_handlers(), 0);
  EXPECT_GE(position(calls, "Controller.Close"), 0);
  EXPECT_EQ(position(calls, "WebView.remove_ProcessFailed") >= 0, true);
}

TEST_F(WebView2Backend, AWebViewDroppedBeforeItsControllerCameClosesTheLateController) {
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  fake::complete_environment(S_OK);
  auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  std::get<std::unique_ptr<WebView>>(built).reset();
  take_calls();
  fake::complete_controller(S_OK);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"Controller.Close"});
  EXPECT_TRUE(seen.empty());
}

TEST_F(WebView2Backend, FailuresOfTheRuntimeAreErrorValues) {
  // The environment refused at once: every build fails with the reason.
  fake::set_create_environment_result(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  auto refused = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  ASSERT_TRUE(std::holds_alternative<WebViewError>(refused));
  EXPECT_NE(std::get<WebViewError>(refused).message.find("(error 2147942402)"), std::string::npos)
      << std::get<WebViewError>(refused).message;

  // The environment failed later: the waiting web view hears of it, and the next build asks
  // for a fresh environment (the folder may have been in use by another process meanwhile).
  fake::reset();
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  auto waiting = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  view = std::move(std::get<std::unique_ptr<WebView>>(waiting));
  fake::complete_environment(E_ACCESSDENIED);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("build failed the WebView2 runtime couldn't start")) << seen[0];
  EXPECT_TRUE(view->load_address("http://localhost:9091/"));  // an error now, not kept
  take_calls();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"x"})));
  EXPECT_EQ(take_calls(), std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions C:\\data"});

  // The controller failed in a fresh environment: tried once more in another, then the web view
  // says so once and asks nothing more of WebView2.
  view.reset();
  context.reset();
  fake::reset();
  seen.clear();
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  fake::complete_environment(S_OK);
  auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  view = std::move(std::get<std::unique_ptr<WebView>>(built));
  take_calls();
  fake::complete_controller(E_ABORT);
  EXPECT_GE(position(take_calls(), "CreateCoreWebView2EnvironmentWithOptions C:\\data"), 0);
  EXPECT_TRUE(seen.empty()) << "no retry before the fallback";
  fake::complete_environment(S_OK);
  take_calls();
  fake::complete_controller(E_ABORT);
  EXPECT_TRUE(take_calls().empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("build failed the web view couldn't be created")) << seen[0];
}

TEST_F(WebView2Backend, TheNextWebViewGetsAFreshEnvironmentOnceTheOldOneIsSpent) {
  const struct {
    const char* what;
    std::function<void(std::unique_ptr<WebView>&)> happen;
    bool fresh;
  } cases[] = {
      {"the browser process exited",
       [](std::unique_ptr<WebView>&) {
         fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
         fake::raise_browser_process_exited();
       },
       true},
      {"a render process exited",
       [](std::unique_ptr<WebView>&) { fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED); },
       false},
      {"a new runtime while a web view is open", [](std::unique_ptr<WebView>&) { fake::raise_new_browser_version(); }, false},
      {"a new runtime and its last web view closed",
       [](std::unique_ptr<WebView>& open) {
         fake::raise_new_browser_version();
         open.reset();
         fake::raise_browser_process_exited();
       },
       true},
  };
  for (const auto& c : cases) {
    fake::reset();
    build_ready();
    c.happen(view);
    take_calls();
    std::unique_ptr<WebView> next;
    auto built = context->build(id(), settings(), WebHtml{"next"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WebView>>(built)) << c.what;
    next = std::move(std::get<std::unique_ptr<WebView>>(built));
    const auto calls = take_calls();
    EXPECT_EQ(position(calls, "CreateCoreWebView2EnvironmentWithOptions C:\\data\\Kestal\\WebView2") >= 0, c.fresh)
        << c.what;
    EXPECT_EQ(position(calls, "Environment.CreateCoreWebView2Controller") >= 0, !c.fresh) << c.what;
    next.reset();
    view.reset();
    context.reset();
    if (c.fresh) fake::complete_environment(S_OK);  // to nobody now: the context is gone
  }
}

TEST_F(WebView2Backend, ABuildThatFailsInAnEnvironmentInUseIsTriedOnceMoreInAFreshOne) {
  build_ready();
  // The runtime was updated and the old version's folder removed: the old environment fails.
  auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/second"});
  auto second = std::move(std::get<std::unique_ptr<WebView>>(built));
  take_calls();
  fake::complete_controller(HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED));
  EXPECT_EQ(take_calls(), std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions C:\\data\\Kestal\\WebView2"});
  EXPECT_TRUE(seen.empty()) << "the build was not tried again before its fallback";
  fake::complete_environment(S_OK);
  fake::complete_controller(S_OK);
  fake::complete_script(S_OK);
  fake::complete_script(S_OK);
  EXPECT_GE(position(take_calls(), "WebView.Navigate http://localhost:9091/second"), 0);
  EXPECT_TRUE(seen.empty());

  // Once more only: a build failing again in the fresh environment runs its fallback.
  auto third_built = context->build(id(), settings(), WebAddress{"http://localhost:9091/third"});
  auto third = std::move(std::get<std::unique_ptr<WebView>>(third_built));
  fake::complete_controller(E_ABORT);
  fake::complete_environment(S_OK);
  fake::complete_controller(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("build failed the web view couldn't be created")) << seen[0];
  EXPECT_NE(seen[0].find("(error 2147947423)"), std::string::npos) << seen[0];
}

TEST_F(WebView2Backend, APageScriptThatWasNotAddedFailsTheBuild) {
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  fake::complete_environment(S_OK);
  auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
  view = std::move(std::get<std::unique_ptr<WebView>>(built));
  std::vector<std::string> refused;
  view->watch_process_failures([](std::uint32_t) {}, [&](const WebViewError& e) { refused.push_back(e.message); });
  fake::complete_controller(S_OK);
  take_calls();
  fake::complete_script(S_OK);
  fake::complete_script(E_UNEXPECTED);
  const auto calls = take_calls();
  EXPECT_EQ(position(calls, "WebView.Navigate"), -1) << "a page without its scripts never loads";
  EXPECT_GE(position(calls, "Controller.Close"), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("build failed the page scripts couldn't be added")) << seen[0];
  EXPECT_TRUE(refused.empty()) << "a failed build is not also a window that can't be watched";
  EXPECT_TRUE(view->load_address("http://localhost:9091/"));
}

TEST_F(WebView2Backend, OlderControllersWithoutBackgroundOrScaleStillWork) {
  fake::set_controller_interfaces(false, false);
  build_ready(WebHtml{"<p>Starting</p>"});
  EXPECT_FALSE(view->run_script("ok()"));
  EXPECT_EQ(take_calls(), std::vector<std::string>{"WebView.ExecuteScript ok()"});
}

TEST_F(WebView2Backend, TheWebViewFollowsItsWindowsSizeAndPosition) {
  build_ready();
  ::SetWindowPos(window.get(), nullptr, 10, 20, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  const auto calls = take_calls();
  RECT client{};
  ::GetClientRect(window.get(), &client);
  EXPECT_GE(position(calls, "Controller.NotifyParentWindowPositionChanged"), 0);
  EXPECT_GE(position(calls, "Controller.put_Bounds " + std::to_string(client.right) + "x" +
                                std::to_string(client.bottom)),
            0);
}

// Windows gives the keyboard focus to a window of ours when a person comes back to it (Alt+Tab,
// a click on its taskbar button); the page only gets the keys once WebView2 is asked to take the
// focus, else typing reaches the page only after a click into it.
TEST_F(WebView2Backend, TheWebViewTakesTheFocusWhenItsWindowGetsIt) {
  build_ready();
  EXPECT_EQ(position(take_calls(), "Controller.MoveFocus"), -1) << "nothing asked for the focus yet";
  ::SendMessageW(window.get(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"Controller.MoveFocus"});
}

// What a web view asked of WebView2 gets when the loop gives up on it: the loop drops it, and
// whatever WebView2 hands over afterwards is closed and released.
TEST_F(WebView2Backend, AWebViewDroppedWhileASetUpStepNeverAnsweredReleasesWhatComesLate) {
  enum class Step { Environment, Controller, Script };
  for (const Step hung : {Step::Environment, Step::Controller, Step::Script}) {
    SCOPED_TRACE(static_cast<int>(hung));
    fake::reset();
    seen.clear();
    context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
    if (hung != Step::Environment) fake::complete_environment(S_OK);
    auto built = context->build(id(), settings(), WebAddress{"http://localhost:9091/"});
    view = std::move(std::get<std::unique_ptr<WebView>>(built));
    if (hung == Step::Script) {
      fake::complete_controller(S_OK);
      fake::complete_script(S_OK);
    }
    EXPECT_TRUE(view->being_set_up());
    take_calls();
    view.reset();
    const auto dropped = take_calls();
    EXPECT_EQ(position(dropped, "Controller.Close") >= 0, hung == Step::Script);
    switch (hung) {
      case Step::Environment:
        // The next web view does not wait for an environment that may never come.
        view = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"next"})));
        EXPECT_EQ(take_calls(), std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions C:\\data"});
        view.reset();
        fake::complete_environment(S_OK);
        EXPECT_TRUE(take_calls().empty()) << "the late environment was taken into use";
        fake::complete_environment(S_OK);
        break;
      case Step::Controller:
        fake::complete_controller(S_OK);
        EXPECT_EQ(take_calls(), std::vector<std::string>{"Controller.Close"});
        break;
      case Step::Script:
        fake::complete_script(S_OK);
        EXPECT_EQ(position(take_calls(), "WebView.Navigate"), -1);
        break;
    }
    EXPECT_TRUE(seen.empty()) << "a dropped web view reports nothing";
    context.reset();
    EXPECT_EQ(fake::outstanding_references(), 0);
    EXPECT_EQ(fake::registered_handlers(), 0);
  }
}

TEST_F(WebView2Backend, AReadyWebViewIsNoLongerBeingSetUp) {
  build_ready();
  EXPECT_FALSE(view->being_set_up());
}

TEST_F(WebView2Backend, TheProcessFailureWatchHearsABrowserThatFailsWhileTheScriptsAreAdded) {
  context = make_webview2_context(std::nullopt, fake_exports(), L"C:\\data");
  fake::complete_environment(S_OK);
  view = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"x"})));
  std::vector<std::uint32_t> failures;
  view->watch_process_failures([&](std::uint32_t kind) { failures.push_back(kind); }, [](const WebViewError&) {});
  fake::complete_controller(S_OK);
  fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  EXPECT_EQ(failures, std::vector<std::uint32_t>{0});
  fake::raise_browser_process_exited();
  // Asked for while the scripts are being added, it is registered at once too.
  std::vector<std::uint32_t> later;
  auto second = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"y"})));
  take_calls();
  fake::complete_environment(S_OK);
  fake::complete_controller(S_OK);
  second->watch_process_failures([&](std::uint32_t kind) { later.push_back(kind); }, [](const WebViewError&) {});
  fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(later, std::vector<std::uint32_t>{1});
  for (int script = 0; script < 4; ++script) fake::complete_script(S_OK);
}

TEST_F(WebView2Backend, TheScaleIsLeftToWebView2WhichIncludesThePersonsTextSize) {
  const auto calls = build_ready();
  EXPECT_EQ(position(calls, "Controller3.put_RasterizationScale"), -1);
  EXPECT_GE(position(calls, "Controller3.put_ShouldDetectMonitorScaleChanges 1"), 0);
}

// Runs the thread's messages (WebView2's completions and our one-shot timers) until `done` or
// ten seconds.
template <class Done>
bool pump_until(Done done) {
  const auto give_up = ::GetTickCount64() + 10000;
  while (!done() && ::GetTickCount64() < give_up) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  return done();
}

TEST_F(WebView2Backend, AfterTheBrowserFailedTheFreshEnvironmentWaitsUntilItsProcessesAreGone) {
  enum class Exit { AfterProcessFailed, BeforeProcessFailed, NeverReported };
  for (const Exit exit : {Exit::AfterProcessFailed, Exit::BeforeProcessFailed, Exit::NeverReported}) {
    SCOPED_TRACE(static_cast<int>(exit));
    fake::reset();
    fake::set_environment5(exit != Exit::NeverReported);
    build_ready();
    if (exit == Exit::BeforeProcessFailed) fake::raise_browser_process_exited();
    fake::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    view.reset();
    take_calls();
    // Every window is rebuilt at once.
    auto first = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"a"})));
    auto second = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"b"})));
    const auto made = [] {
      return std::count(fake::calls().begin(), fake::calls().end(),
                        "CreateCoreWebView2EnvironmentWithOptions C:\\data\\Kestal\\WebView2");
    };
    if (exit == Exit::AfterProcessFailed) {
      EXPECT_EQ(made(), 0) << "an environment made now would join the failing browser";
      fake::raise_browser_process_exited();
    }
    // Without the report, only after a short wait.
    if (exit == Exit::NeverReported) {
      EXPECT_EQ(made(), 0);
    }
    EXPECT_TRUE(pump_until([&] { return made() > 0; }));
    EXPECT_EQ(made(), 1) << "both windows in one fresh environment";
    fake::complete_environment(S_OK);
    fake::complete_controller(S_OK);
    fake::complete_controller(S_OK);
    for (int i = 0; i < 4; ++i) fake::complete_script(S_OK);
    EXPECT_FALSE(first->being_set_up());
    EXPECT_FALSE(second->being_set_up());
    first.reset();
    second.reset();
    context.reset();
  }
}

TEST_F(WebView2Backend, AfterAnUpdateTheFreshEnvironmentWaitsForTheOldBrowsersExit) {
  build_ready();
  fake::raise_new_browser_version();
  view.reset();
  take_calls();
  view = std::move(std::get<std::unique_ptr<WebView>>(context->build(id(), settings(), WebHtml{"next"})));
  EXPECT_EQ(position(take_calls(), "CreateCoreWebView2EnvironmentWithOptions"), -1);
  fake::raise_browser_process_exited();
  EXPECT_GE(position(take_calls(), "CreateCoreWebView2EnvironmentWithOptions C:\\data\\Kestal\\WebView2"), 0);
  view.reset();
  context.reset();
  fake::complete_environment(S_OK);
}

TEST(WebView2Loader, AMissingLoaderIsAnErrorValue) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const auto empty_folder = FilePath(temp) / L"kestal-no-loader-here";
  make_folders(empty_folder);
  auto loaded = load_webview2_loader(empty_folder);
  ASSERT_TRUE(std::holds_alternative<WebViewError>(loaded));
  EXPECT_TRUE(std::get<WebViewError>(loaded).message.starts_with(
      "WebView2Loader.dll couldn't be loaded from the program's folder"));

  auto context = make_webview2_context(empty_folder, L"C:\\data");
  HWND desktop = ::GetDesktopWindow();
  auto built = context->build(reinterpret_cast<WindowId>(desktop), WebViewSettings{}, WebHtml{"x"});
  ASSERT_TRUE(std::holds_alternative<WebViewError>(built));
  EXPECT_EQ(std::get<WebViewError>(built).message, std::get<WebViewError>(loaded).message);
}

}  // namespace
}  // namespace kestal::win
