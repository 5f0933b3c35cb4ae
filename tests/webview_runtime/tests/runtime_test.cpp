// The test runtime against real Chromium pages: each capability the program relies on, seen
// through the loader DLL exactly as the program sees it.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <thread>
#include <tuple>

#include "bridge_control.h"
#include "web_view_harness.h"

namespace kestal::webview_runtime::test {
namespace {

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool served(const std::string& path) {
  const auto paths = served_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Keeps the bridge's address for the length of a test that changes it.
class BridgeAddress {
 public:
  BridgeAddress() : saved_(environment_text("KESTAL_WEBVIEW_BRIDGE")) {}
  ~BridgeAddress() { ::SetEnvironmentVariableA("KESTAL_WEBVIEW_BRIDGE", saved_.c_str()); }
  void set(const char* value) { ::SetEnvironmentVariableA("KESTAL_WEBVIEW_BRIDGE", value); }

 private:
  std::string saved_;
};

TEST(RuntimeVersion, AnswersWithChromiumsVersion) {
  ASSERT_NE(Loader::get().browser_version, nullptr) << "WebView2Loader.dll beside the test is missing";
  LPWSTR version = nullptr;
  ASSERT_EQ(Loader::get().browser_version(nullptr, &version), S_OK);
  EXPECT_EQ(take(version), environment_text("KESTAL_CHROMIUM_VERSION"));
}

TEST(RuntimeVersion, WithoutABridgeFailsLikeAMachineWithoutRuntime) {
  const struct {
    const char* what;
    const char* address;
  } cases[] = {{"no address", nullptr}, {"nobody listening", "127.0.0.1:1"}, {"not an address", "bridge"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BridgeAddress address;
    address.set(c.address);
    LPWSTR version = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(Loader::get().browser_version(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(version, nullptr);
    bool called = false;
    auto handler = EnvironmentCreated::make([&](HRESULT, ICoreWebView2Environment*) {
      called = true;
      return S_OK;
    });
    EXPECT_EQ(Loader::get().create_environment(nullptr, L"C:\\unused", nullptr, handler.get()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    pump_until([] { return false; }, 200);
    EXPECT_FALSE(called);
    EXPECT_EQ(handler->references(), 1u);
  }
}

// Runs after the test's web view is gone: every COM object of the runtime went with it, and the
// program gave back no reference twice.
class NoRuntimeObjectLeft {
 public:
  ~NoRuntimeObjectLeft() {
    const auto objects = Loader::get().objects;
    if (!objects) {
      ADD_FAILURE() << "the runtime does not count its objects";
      return;
    }
    long alive = -1, over_released = -1;
    pump_until([&] {
      objects(&alive, &over_released);
      return alive == 0;
    }, 5000);
    EXPECT_EQ(alive, 0) << "runtime objects still alive after the web view was closed";
    EXPECT_EQ(over_released, 0) << "a Release went past zero";
  }
};

class WebViewTest : public NoRuntimeObjectLeft, public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_control("clearCalls");
    ASSERT_TRUE(web.ready()) << "no web view from the test runtime";
  }
  void TearDown() override {
    // WebView2 calls every handler on the thread that created the environment.
    EXPECT_EQ(web.callback_threads, std::set<DWORD>{::GetCurrentThreadId()});
    EXPECT_FALSE(web.called_back_inside_creation);
  }
  WebViewHarness web{L"C:\\users\\kestal\\AppData\\Local\\Kestal\\WebView2"};
};

TEST_F(WebViewTest, NavigationIsAskedFirstThenLoadsWithItsTitle) {
  const std::string address = page("/title.html");
  ASSERT_TRUE(web.navigate(address));
  ASSERT_EQ(web.started.size(), 1u);
  EXPECT_EQ(web.started[0].uri, address);
  EXPECT_FALSE(web.started[0].redirected);
  EXPECT_EQ(web.source(), address);
  ASSERT_FALSE(web.titles.empty());
  EXPECT_EQ(web.titles.back(), "Kestal test page");
  EXPECT_EQ(web.completed.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

TEST_F(WebViewTest, RefusedNavigationsNeverLoad) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  web.refuse = [refused = page("/refused.html")](const std::string& uri) { return uri == refused; };
  const struct {
    const char* what;
    std::function<void()> start;
  } cases[] = {
      {"the program's own", [&] { web.view()->Navigate(wide(page("/refused.html")).c_str()); }},
      {"a link the page follows", [&] { web.execute("location.href = '/refused.html'"); }},
      {"a redirect", [&] { web.view()->Navigate(wide(page("/redirect?to=/refused.html")).c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t seen = web.completed.size();
    c.start();
    EXPECT_FALSE(web.wait_completed(seen));
    ASSERT_GT(web.completed.size(), seen);
    EXPECT_EQ(web.completed.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    EXPECT_EQ(web.started.back().uri, page("/refused.html"));
    EXPECT_FALSE(served("/refused.html"));
    EXPECT_EQ(web.execute("document.title"), "\"Kestal test page\"");
  }
}

TEST_F(WebViewTest, RedirectsAndPageLinksAreAskedToo) {
  ASSERT_TRUE(web.navigate(page("/redirect?to=/title.html")));
  ASSERT_EQ(web.started.size(), 2u);
  EXPECT_FALSE(web.started[0].redirected);
  EXPECT_EQ(web.started[1].uri, page("/title.html"));
  EXPECT_TRUE(web.started[1].redirected);

  const std::size_t seen = web.completed.size();
  web.execute("document.getElementById('same').click()");
  EXPECT_TRUE(web.wait_completed(seen));
  EXPECT_EQ(web.started.back().uri, page("/second.html"));
  EXPECT_EQ(web.source(), page("/second.html"));
  EXPECT_EQ(web.titles.back(), "Second page");
}

TEST_F(WebViewTest, LoadsHtmlText) {
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(web.view()->NavigateToString(L"<title>From the program</title><p id=t>caf\u00e9 text</p>"), S_OK);
  ASSERT_TRUE(web.wait_completed(seen));
  EXPECT_EQ(web.execute("document.getElementById('t').textContent"), "\"caf\u00e9 text\"");
  EXPECT_EQ(web.titles.back(), "From the program");
  ASSERT_EQ(web.started.size(), 1u);
  EXPECT_EQ(web.started[0].uri.rfind("data:text/html", 0), 0u) << web.started[0].uri;
  EXPECT_EQ(web.source(), "about:blank");
}

// The program answers its questions from its message loop, so an address it asks for right after
// some HTML text (the web app after the starting page) can reach the bridge before the text's
// question is answered; the later request is the one that stays.
TEST_F(WebViewTest, ALaterNavigationCancelsHtmlTextStillBeingAsked) {
  const std::string address = page("/title.html");
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(web.view()->NavigateToString(L"<title>Starting</title>"), S_OK);
  ASSERT_EQ(web.view()->Navigate(wide(address).c_str()), S_OK);
  ASSERT_TRUE(pump_until([&] { return web.completed.size() >= seen + 2; }, 20000));
  pump_until([] { return false; }, 1000);  // a late load of the text would land here
  EXPECT_EQ(web.source(), address);
  EXPECT_EQ(web.execute("document.title"), "\"Kestal test page\"");
  EXPECT_EQ(web.completed[seen].status, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
}

TEST_F(WebViewTest, InitializationScriptRunsAtDocumentCreationInEveryFrame) {
  std::optional<std::string> id;
  auto added = InitScriptAdded::make([&](HRESULT hr, LPCWSTR script_id) {
    id = SUCCEEDED(hr) ? utf8(script_id) : "failed";
    return S_OK;
  });
  ASSERT_EQ(web.view()->AddScriptToExecuteOnDocumentCreated(
                L"var __kestalInit = document.readyState + ':' + document.scripts.length;", added.get()),
            S_OK);
  EXPECT_FALSE(id.has_value()) << "the completion ran inside the call";
  ASSERT_TRUE(pump_until([&] { return id.has_value(); }));
  EXPECT_FALSE(id->empty());
  EXPECT_NE(*id, "failed");
  EXPECT_EQ(added->references(), 1u);

  ASSERT_TRUE(web.navigate(page("/frames.html")));
  EXPECT_EQ(web.execute("[window.seenByPage, typeof document.querySelector('iframe').contentWindow.__kestalInit]"),
            R"(["loading:0","string"])")
      << "WebView2 runs document scripts in child frames too";
}

TEST_F(WebViewTest, ScriptResultsComeBackAsJson) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  const struct {
    const char* script;
    const char* json;
  } cases[] = {
      {"1 + 1", "2"},
      {"'a' + \"\\\"b\"", R"("a\"b")"},
      {"({list: [1, true, null], text: 'x'})", R"({"list":[1,true,null],"text":"x"})"},
      {"undefined", "null"},
      {"throw new Error('no')", "null"},
      {"document.title", "\"Kestal test page\""},
  };
  for (const auto& c : cases) EXPECT_EQ(web.execute(c.script), c.json) << c.script;
}

// WebView2 runs a script asked for after a NavigationStarting it let through in the document
// that navigation makes, even while the old one still shows; a refused one leaves the old.
TEST_F(WebViewTest, ScriptsAskedAfterNavigationStartingRunInTheNewDocument) {
  const auto slow = [&] { web.view()->Navigate(wide(page("/slow")).c_str()); };
  const auto text = [&] { web.view()->NavigateToString(L"<title>Text</title>"); };
  const struct {
    const char* what;
    std::function<void()> start;
    bool inside_handler;
    bool refuse;
    const char* document;
  } cases[] = {
      {"an address, asked inside the handler", slow, true, false, "\"/slow\""},
      {"an address, asked once the handler returned", slow, false, false, "\"/slow\""},
      {"an address, asked inside a handler that refuses", slow, true, true, "\"/title.html\""},
      {"HTML text, asked inside the handler", text, true, false, "\"text\""},
      {"HTML text, asked once the handler returned", text, false, false, "\"text\""},
      {"HTML text, asked inside a handler that refuses", text, true, true, "\"/title.html\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(web.navigate(page("/title.html")));
    std::optional<std::string> result;
    auto done = ScriptDone::make([&](HRESULT hr, LPCWSTR json) {
      result = SUCCEEDED(hr) ? utf8(json) : "failed";
      return S_OK;
    });
    const auto ask = [&] {
      web.view()->ExecuteScript(L"location.protocol === 'data:' ? 'text' : location.pathname", done.get());
    };
    auto inside = NavigationStarting::make([&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
      if (c.refuse) args->put_Cancel(TRUE);
      ask();
      return S_OK;
    });
    EventRegistrationToken token{};
    if (c.inside_handler) {
      ASSERT_EQ(web.view()->add_NavigationStarting(inside.get(), &token), S_OK);
    }
    const std::size_t started = web.started.size();
    const std::size_t seen = web.completed.size();
    c.start();
    ASSERT_TRUE(pump_until([&] { return web.started.size() > started; }));
    if (!c.inside_handler) ask();
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.document);
    ASSERT_TRUE(pump_until([&] { return web.completed.size() > seen; }));
    if (c.inside_handler) web.view()->remove_NavigationStarting(token);
  }
}

TEST_F(WebViewTest, PageMessagesReachTheProgram) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  web.execute("chrome.webview.postMessage('keys:on'); chrome.webview.postMessage({open: [1]})");
  ASSERT_TRUE(pump_until([&] { return web.messages.size() >= 2; }));
  EXPECT_EQ(web.messages[0].text_result, S_OK);
  EXPECT_EQ(web.messages[0].text, "keys:on");
  EXPECT_EQ(web.messages[0].json, "\"keys:on\"");
  EXPECT_EQ(web.messages[0].source, page("/title.html"));
  EXPECT_EQ(web.messages[1].text_result, E_INVALIDARG);
  EXPECT_EQ(web.messages[1].json, R"({"open":[1]})");
}

TEST_F(WebViewTest, NewWindowsAreHandedToTheProgramAndNeverOpen) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  const struct {
    const char* what;
    const char* script;
  } cases[] = {{"window.open", "window.open('/popup.html?open')"},
               {"a link with a target", "document.getElementById('blank').click()"},
               {"a form with a target", "document.getElementById('form').submit()"},
               {"a form with a target sent as by a person", "document.getElementById('form').requestSubmit()"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t seen = web.new_windows.size();
    web.execute(c.script);
    ASSERT_TRUE(pump_until([&] { return web.new_windows.size() > seen; }));
    EXPECT_EQ(web.new_windows.back().rfind(page("/popup.html"), 0), 0u) << web.new_windows.back();
  }
  EXPECT_EQ(web.new_windows[0], page("/popup.html?open"));
  EXPECT_EQ(web.new_windows[2], page("/popup.html?q=form"));
  // The caller of a handled window.open gets a window object, in which nothing loads.
  EXPECT_EQ(web.execute("(() => { const w = window.open('/popup.html?object'); return w !== null && !w.closed; })()"),
            "true");
  EXPECT_FALSE(served("/popup.html"));
  EXPECT_EQ(web.source(), page("/title.html"));
}

TEST_F(WebViewTest, FullScreenElementIsReported) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  web.execute("document.documentElement.requestFullscreen()");
  ASSERT_TRUE(pump_until([&] { return web.full_screen.size() >= 1; }));
  EXPECT_TRUE(web.full_screen[0]);
  web.execute("document.exitFullscreen()");
  ASSERT_TRUE(pump_until([&] { return web.full_screen.size() >= 2; }));
  EXPECT_FALSE(web.full_screen[1]);
  BOOL now = TRUE;
  EXPECT_EQ(web.view()->get_ContainsFullScreenElement(&now), S_OK);
  EXPECT_FALSE(now);
}

TEST_F(WebViewTest, ClipboardReadsAreAskedFor) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  const struct {
    COREWEBVIEW2_PERMISSION_STATE answer;
    const char* outcome;
  } cases[] = {{COREWEBVIEW2_PERMISSION_STATE_DENY, "\"NotAllowedError\""},
               {COREWEBVIEW2_PERMISSION_STATE_ALLOW, "\"read\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    web.permission_answer = c.answer;
    const std::size_t seen = web.permissions.size();
    web.execute("window.readOutcome = null; navigator.clipboard.readText().then(() => readOutcome = 'read', "
                "e => readOutcome = e.name)");
    ASSERT_TRUE(pump_until([&] { return web.permissions.size() > seen; }));
    EXPECT_EQ(web.permissions.back().kind, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ);
    EXPECT_EQ(web.permissions.back().uri, page("/")) << "WebView2 gives the requesting origin";
    std::string outcome;
    pump_until([&] { return (outcome = web.execute("readOutcome")) != "null"; });
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST_F(WebViewTest, RendererFailuresReachProcessFailed) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  bridge_control("processFailed", R"("kind":2)");
  ASSERT_TRUE(pump_until([&] { return web.failures.size() >= 1; }));
  EXPECT_EQ(web.failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  bridge_control("crashRenderer");
  ASSERT_TRUE(pump_until([&] { return web.failures.size() >= 2; }));
  EXPECT_EQ(web.failures[1], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // As after a real crash, a reload brings the page back in a new renderer.
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(web.view()->Reload(), S_OK);
  EXPECT_TRUE(web.wait_completed(seen));
  EXPECT_EQ(web.execute("document.title"), "\"Kestal test page\"");
  EXPECT_EQ(web.wait_for_corner_colour(RGB(30, 144, 255)), RGB(30, 144, 255));
}

TEST_F(WebViewTest, ABusyRendererIsReportedAgainUntilItAnswersAndFinishesNothingMeanwhile) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  bridge_control("processFailed", R"("kind":2)");
  // Reported at once and then about every three seconds.
  ASSERT_TRUE(pump_until([&] { return web.failures.size() >= 3; }, 12000));
  EXPECT_EQ(std::count(web.failures.begin(), web.failures.end(), COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
            static_cast<std::ptrdiff_t>(web.failures.size()));
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(web.view()->Reload(), S_OK);
  EXPECT_FALSE(pump_until([&] { return web.completed.size() > seen; }, 2000)) << "a busy page finished a reload";
  bridge_control("responsive");
  EXPECT_TRUE(web.wait_completed(seen));
  const std::size_t reported = web.failures.size();
  pump_until([] { return false; }, 4000);
  EXPECT_EQ(web.failures.size(), reported) << "reported busy after it answered";
}

TEST_F(WebViewTest, PaintsThePageChromiumRendered) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  // The page's ground colour, painted where Chromium drew it (not the white default).
  EXPECT_EQ(web.wait_for_corner_colour(RGB(30, 144, 255)), RGB(30, 144, 255));
  pump_until([] { return false; }, 500);  // let the display catch up before the screenshot
  const std::string shot = environment_text("KESTAL_TEST_ARTIFACTS") + "/webview-runtime-page.png";
  EXPECT_TRUE(contains(bridge_control("captureDisplay", R"("path":")" + shot + "\""), "\"ok\":true"));
}

TEST_F(WebViewTest, DefaultBackgroundShowsWherePagesPaintNothing) {
  Com<ICoreWebView2Controller2> controller;
  ASSERT_EQ(web.controller()->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller.put())), S_OK);
  EXPECT_EQ(controller->put_DefaultBackgroundColor({128, 1, 2, 3}), E_INVALIDARG);
  ASSERT_EQ(controller->put_DefaultBackgroundColor({255, 20, 120, 40}), S_OK);
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(web.view()->NavigateToString(L"<p>no ground colour of its own</p>"), S_OK);
  ASSERT_TRUE(web.wait_completed(seen));
  EXPECT_EQ(web.wait_for_corner_colour(RGB(20, 120, 40)), RGB(20, 120, 40));
}

TEST(RuntimeBackground, TheEnvironmentsVariableColoursItsWebViewsFromTheStart) {
  const struct {
    const char* value;
    COREWEBVIEW2_COLOR colour;  // what the controller reports before the program sets any
  } cases[] = {
      {"FF0B1220", {255, 11, 18, 32}},
      {"0xff204060", {255, 32, 64, 96}},
      {"not a colour", {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ::SetEnvironmentVariableA("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", c.value);
    WebViewHarness web{L"C:\\users\\kestal\\AppData\\Local\\Kestal\\WebView2"};
    ::SetEnvironmentVariableA("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr);
    ASSERT_TRUE(web.ready());
    Com<ICoreWebView2Controller2> controller;
    ASSERT_EQ(web.controller()->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller.put())),
              S_OK);
    COREWEBVIEW2_COLOR colour{};
    ASSERT_EQ(controller->get_DefaultBackgroundColor(&colour), S_OK);
    EXPECT_EQ(std::tie(colour.A, colour.R, colour.G, colour.B),
              std::tie(c.colour.A, c.colour.R, c.colour.G, c.colour.B));
    const std::size_t seen = web.completed.size();
    ASSERT_EQ(web.view()->NavigateToString(L"<p>no ground colour of its own</p>"), S_OK);
    ASSERT_TRUE(web.wait_completed(seen));
    const COLORREF expected = RGB(c.colour.R, c.colour.G, c.colour.B);
    EXPECT_EQ(web.wait_for_corner_colour(expected), expected);
  }
}

// A loopback port nobody listens on: one the system just handed out and took back.
int closed_port() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::closesocket(s);
  return ntohs(address.sin_port);
}

TEST_F(WebViewTest, UnreachablePagesFinishWithTheirError) {
  const std::size_t seen = web.completed.size();
  const std::string address = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  ASSERT_EQ(web.view()->Navigate(wide(address).c_str()), S_OK);
  EXPECT_FALSE(web.wait_completed(seen));
  ASSERT_GT(web.completed.size(), seen);
  EXPECT_EQ(web.completed.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  EXPECT_EQ(web.completed.back().http_status, 0);
  // As in WebView2, the address stays the failed one, not that of Chromium's error page.
  EXPECT_EQ(web.source(), address);
}

TEST_F(WebViewTest, ServerErrorAnswersAreFailedLoadsAtTheirAddress) {
  const struct {
    const char* path;
    bool success;
    int http_status;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
  } cases[] = {
      {"/title.html", true, 200, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {"/missing.html", false, 404, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {"/status?code=500", false, 500, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {"/status?code=401", false, 401, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED},
      {"/redirect?to=/missing.html", false, 404, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t seen = web.completed.size();
    ASSERT_EQ(web.view()->Navigate(wide(page(c.path)).c_str()), S_OK);
    EXPECT_EQ(web.wait_completed(seen), c.success);
    ASSERT_GT(web.completed.size(), seen);
    EXPECT_EQ(web.completed.back().http_status, c.http_status);
    EXPECT_EQ(web.completed.back().status, c.status);
    const std::string redirected = std::string(c.path).starts_with("/redirect") ? "/missing.html" : c.path;
    EXPECT_EQ(web.source(), page(redirected));
  }
}

TEST_F(WebViewTest, ClicksInTheWindowReachThePage) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  const std::string centre =
      web.execute("(r => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)])("
                  "document.getElementById('same').getBoundingClientRect())");
  POINT at{};
  ASSERT_EQ(std::sscanf(centre.c_str(), "[%ld,%ld]", &at.x, &at.y), 2) << centre;
  ::ClientToScreen(::GetWindow(web.window(), GW_CHILD), &at);
  ::SetForegroundWindow(web.window());
  ::SetCursorPos(at.x, at.y);
  INPUT click[2] = {};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  const std::size_t seen = web.completed.size();
  ASSERT_EQ(::SendInput(2, click, sizeof(INPUT)), 2u);
  EXPECT_TRUE(web.wait_completed(seen));
  EXPECT_EQ(web.source(), page("/second.html"));
}

TEST_F(WebViewTest, EveryCallIsRecorded) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  BOOL ignored;
  web.view()->GoBack();
  web.view()->get_ContainsFullScreenElement(&ignored);
  // The record travels to the bridge on the connection's own pace, so the last call may still
  // be on its way when the control request arrives.
  const std::string last = R"("call":"ICoreWebView2::get_ContainsFullScreenElement")";
  auto calls = bridge_control("calls");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!contains(calls, last) && std::chrono::steady_clock::now() < give_up) {
    ::Sleep(100);
    calls = bridge_control("calls");
  }
  EXPECT_TRUE(contains(calls, R"("call":"ICoreWebView2::Navigate","args":{"uri":")" + page("/title.html")));
  EXPECT_TRUE(contains(calls, R"("call":"ICoreWebView2::GoBack")"));
  EXPECT_TRUE(contains(calls, R"("call":"ICoreWebView2::get_ContainsFullScreenElement")"));
}

TEST_F(WebViewTest, HandlersAreHeldWhileRegisteredAndReleasedOnRemoveAndClose) {
  auto handler = NavigationStarting::make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) { return S_OK; });
  EventRegistrationToken first, second;
  ASSERT_EQ(web.view()->add_NavigationStarting(handler.get(), &first), S_OK);
  ASSERT_EQ(web.view()->add_NavigationStarting(handler.get(), &second), S_OK);
  EXPECT_EQ(handler->references(), 3u);
  web.view()->remove_NavigationStarting(first);
  EXPECT_EQ(handler->references(), 2u);
  web.controller()->Close();
  EXPECT_EQ(handler->references(), 1u);
  EXPECT_EQ(::GetWindow(web.window(), GW_CHILD), nullptr) << "the web view's window outlived Close";
  EXPECT_EQ(web.view()->Navigate(L"about:blank"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST_F(WebViewTest, ViewsOfOneFolderShareStorageAndOtherFoldersDoNot) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  web.execute("localStorage.setItem('rl_local', 'kept'); document.cookie = 'k=1'");
  WebViewHarness same{L"C:\\users\\kestal\\AppData\\Local\\Kestal\\WebView2"};
  WebViewHarness other{L"C:\\elsewhere"};
  ASSERT_TRUE(same.ready());
  ASSERT_TRUE(other.ready());
  ASSERT_TRUE(same.navigate(page("/second.html")));
  ASSERT_TRUE(other.navigate(page("/second.html")));
  EXPECT_EQ(same.execute("[localStorage.getItem('rl_local'), document.cookie]"), R"(["kept","k=1"])");
  EXPECT_EQ(other.execute("[localStorage.getItem('rl_local'), document.cookie]"), R"([null,""])");
}

TEST_F(WebViewTest, APageWhoseWindowGoesDuringCreationIsAbortedInsideDestroyWindow) {
  HWND parent = ::CreateWindowExW(0, L"STATIC", L"Kestal", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
  ASSERT_TRUE(parent);
  std::optional<HRESULT> answer;
  bool inside_destroy = false;
  bool destroying = false;
  auto done = ControllerCreated::make([&](HRESULT result, ICoreWebView2Controller* controller) {
    answer = result;
    inside_destroy = destroying;
    EXPECT_EQ(controller, nullptr);
    return S_OK;
  });
  ASSERT_EQ(web.environment()->CreateCoreWebView2Controller(parent, done.get()), S_OK);
  destroying = true;
  ::DestroyWindow(parent);
  destroying = false;
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, E_ABORT);
  EXPECT_TRUE(inside_destroy) << "WebView2 answers from inside DestroyWindow";
  // The page Chromium opened meanwhile is closed when its reply comes, and the handler let go.
  pump_until([&] { return done->references() == 1u; }, 10000);
  EXPECT_EQ(done->references(), 1u);
}

// A whole web view on a thread of its own: everything it reports arrives on that thread.
TEST(RuntimeThreads, EventsArriveOnTheThreadThatCreatedTheEnvironment) {
  std::set<DWORD> seen;
  DWORD creator = 0;
  bool loaded = false, inside = true;
  std::thread([&] {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    creator = ::GetCurrentThreadId();
    {
      WebViewHarness web{L"C:\\threads"};
      if (web.ready()) {
        loaded = web.navigate(page("/title.html")) && web.execute("1") == "1";
        web.execute("chrome.webview.postMessage('m')");
        pump_until([&] { return !web.messages.empty(); });
      }
      seen = web.callback_threads;
      inside = web.called_back_inside_creation;
    }
    ::CoUninitialize();
  }).join();
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(inside);
  EXPECT_EQ(seen, std::set<DWORD>{creator});
  EXPECT_NE(creator, ::GetCurrentThreadId());
}

using BrowserExited = Callback<ICoreWebView2BrowserProcessExitedEventHandler,
                               IID_ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                               ICoreWebView2BrowserProcessExitedEventArgs*>;
using ProcessFailed = Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// Options with additional browser arguments, as a program hands them over.
class Options final : public ICoreWebView2EnvironmentOptions {
 public:
  explicit Options(std::wstring arguments) : arguments_(std::move(arguments)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copy(L"", value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

 private:
  static HRESULT copy(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
  }
  std::wstring arguments_;
  std::atomic<ULONG> refs_{1};
};

// The answer of one environment creation on a folder.
HRESULT create_environment(const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                           Com<ICoreWebView2Environment>& made) {
  std::optional<HRESULT> answer;
  auto done = EnvironmentCreated::make([&](HRESULT result, ICoreWebView2Environment* environment) {
    answer = result;
    if (environment) {
      environment->AddRef();
      *made.put() = environment;
    }
    return S_OK;
  });
  const HRESULT called = Loader::get().create_environment(nullptr, folder, options, done.get());
  if (FAILED(called)) return called;
  if (!pump_until([&] { return answer.has_value(); })) return E_PENDING;
  return *answer;
}

// The browser's life as environments see it: BrowserProcessExited, and what joins a browser.
class BrowserLife : public NoRuntimeObjectLeft, public ::testing::Test {
 protected:
  void TearDown() override { bridge_control("resetFaults"); }
};

TEST_F(BrowserLife, BrowserProcessExitedComesOnceAFailedBrowsersProcessesAreGone) {
  for (const char* order : {"after", "before"}) {
    SCOPED_TRACE(order);
    bridge_control("browserExit", std::string(R"("order":")") + order + R"(","ms":500)");
    std::vector<std::string> seen;
    {
      WebViewHarness web{L"C:\\browser-life"};
      ASSERT_TRUE(web.ready());
      Com<ICoreWebView2Environment5> environment;
      ASSERT_EQ(web.environment()->QueryInterface(IID_ICoreWebView2Environment5,
                                                  reinterpret_cast<void**>(environment.put())),
                S_OK);
      auto exited = BrowserExited::make([&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
        EXPECT_EQ(args->get_BrowserProcessExitKind(&kind), S_OK);
        seen.push_back(kind == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED ? "exited, failed" : "exited, normal");
        return S_OK;
      });
      auto failed = ProcessFailed::make([&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
        seen.push_back("process failed");
        return S_OK;
      });
      EventRegistrationToken exit_token{}, failure_token{};
      ASSERT_EQ(environment->add_BrowserProcessExited(exited.get(), &exit_token), S_OK);
      ASSERT_EQ(web.view()->add_ProcessFailed(failed.get(), &failure_token), S_OK);
      ASSERT_TRUE(web.navigate(page("/title.html")));
      EXPECT_TRUE(contains(bridge_control("endBrowser"), "\"ok\":true"));
      ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
      EXPECT_EQ(environment->remove_BrowserProcessExited(exit_token), S_OK);
      EXPECT_EQ(exited->references(), 1u);
    }
    const std::vector<std::string> expected =
        std::string(order) == "after" ? std::vector<std::string>{"process failed", "exited, failed"}
                                      : std::vector<std::string>{"exited, failed", "process failed"};
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(BrowserLife, AnEnvironmentMadeWhileAFailedBrowserExitsFailsItsFirstCreation) {
  bridge_control("browserExit", R"("order":"after","ms":1500)");
  WebViewHarness web{L"C:\\browser-life"};
  ASSERT_TRUE(web.ready());
  EXPECT_TRUE(contains(bridge_control("endBrowser"), "\"ok\":true"));
  ASSERT_TRUE(pump_until([&] { return !web.failures.empty(); }));
  Com<ICoreWebView2Environment> joined;
  ASSERT_EQ(create_environment(L"C:\\browser-life", nullptr, joined), S_OK);
  std::vector<HRESULT> answers;
  auto done = ControllerCreated::make([&](HRESULT result, ICoreWebView2Controller* controller) {
    answers.push_back(result);
    if (controller) controller->Close();
    return S_OK;
  });
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t before = answers.size();
    ASSERT_EQ(joined->CreateCoreWebView2Controller(web.window(), done.get()), S_OK);
    ASSERT_TRUE(pump_until([&] { return answers.size() > before; }));
  }
  // Handed to the browser on its way out; after that the environment starts one of its own.
  EXPECT_EQ(answers, (std::vector<HRESULT>{HRESULT_FROM_WIN32(ERROR_INVALID_STATE), S_OK}));
}

TEST_F(BrowserLife, AnEnvironmentMadeWhileAnUpdatedBrowserShutsDownJoinsItAndIsOld) {
  bridge_control("browserExit", R"("order":"after","ms":1500)");
  std::vector<std::string> seen;
  {
    WebViewHarness old{L"C:\\update-join"};
    ASSERT_TRUE(old.ready());
    Com<ICoreWebView2Environment5> environment;
    ASSERT_EQ(old.environment()->QueryInterface(IID_ICoreWebView2Environment5, reinterpret_cast<void**>(environment.put())),
              S_OK);
    auto exited = BrowserExited::make([&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
      args->get_BrowserProcessExitKind(&kind);
      seen.push_back(kind == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL ? "exited, normal" : "exited, failed");
      return S_OK;
    });
    EventRegistrationToken token{};
    ASSERT_EQ(environment->add_BrowserProcessExited(exited.get(), &token), S_OK);
    EXPECT_TRUE(contains(bridge_control("runtimeUpdated"), "\"ok\":true"));
    // Its last web view closes: the old browser shuts down.
    ASSERT_EQ(old.controller()->Close(), S_OK);
    ASSERT_TRUE(pump_until([] { return contains(bridge_control("views"), "[]"); }));
    Com<ICoreWebView2Environment> joined;
    ASSERT_EQ(create_environment(L"C:\\update-join", nullptr, joined), S_OK);
    std::optional<HRESULT> answer;
    auto done = ControllerCreated::make([&](HRESULT result, ICoreWebView2Controller* controller) {
      answer = result;
      if (controller) controller->Close();
      return S_OK;
    });
    ASSERT_EQ(joined->CreateCoreWebView2Controller(old.window(), done.get()), S_OK);
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED));
    // The exit reaches the old environment on its own connection to the bridge and the answer the
    // new one on another, so either may be handled first.
    EXPECT_TRUE(pump_until([&] { return !seen.empty(); })) << "the old browser's exit was never reported";
    EXPECT_EQ(seen, std::vector<std::string>{"exited, normal"});
    EXPECT_EQ(environment->remove_BrowserProcessExited(token), S_OK);
  }
  // Made once the old browser is gone, an environment starts the new version.
  WebViewHarness fresh{L"C:\\update-join"};
  EXPECT_TRUE(fresh.ready());
}

TEST_F(BrowserLife, TwoEnvironmentsOnOneFolderWithOtherOptionsFail) {
  WebViewHarness first{L"C:\\options"};
  ASSERT_TRUE(first.ready());
  Com<ICoreWebView2EnvironmentOptions> options(new Options(L"--lang=fr"));
  Com<ICoreWebView2Environment> second;
  EXPECT_EQ(create_environment(L"C:\\options", options.get(), second), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_FALSE(second);
  // The same options are fine.
  Com<ICoreWebView2Environment> same;
  EXPECT_EQ(create_environment(L"C:\\options", nullptr, same), S_OK);
}

// Last: it ends the browser, which the next environment starts again.
TEST_F(WebViewTest, EndedBrowserReachesProcessFailed) {
  ASSERT_TRUE(web.navigate(page("/title.html")));
  Com<ICoreWebView2Environment5> environment;
  ASSERT_EQ(web.environment()->QueryInterface(IID_ICoreWebView2Environment5, reinterpret_cast<void**>(environment.put())),
            S_OK);
  bool exited = false;
  auto on_exit = BrowserExited::make([&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
    exited = true;
    return S_OK;
  });
  EventRegistrationToken token{};
  ASSERT_EQ(environment->add_BrowserProcessExited(on_exit.get(), &token), S_OK);
  EXPECT_TRUE(contains(bridge_control("endBrowser"), "\"ok\":true"));
  ASSERT_TRUE(pump_until([&] { return !web.failures.empty(); }));
  EXPECT_EQ(web.failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  // As in WebView2, the web view of a browser that exited is closed.
  EXPECT_EQ(web.view()->Navigate(wide(page("/second.html")).c_str()), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(web.controller()->put_IsVisible(TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  // Once its processes are all gone, a new environment starts a new browser.
  ASSERT_TRUE(pump_until([&] { return exited; }));
  environment->remove_BrowserProcessExited(token);
  WebViewHarness again{L"C:\\after"};
  ASSERT_TRUE(again.ready());
  EXPECT_TRUE(again.navigate(page("/second.html")));
}

}  // namespace
}  // namespace kestal::webview_runtime::test

int main(int argc, char** argv) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
