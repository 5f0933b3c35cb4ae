/*
 * Starts a live WebView2 on the calling thread and records its events for tests to inspect. The
 * constructor goes from loader to environment to controller to view, each step needing the one
 * before; a failed step returns early and leaves view_ empty, which ready() reports. Results come
 * back through callbacks, so the waiting methods run pump_until, which dispatches window messages
 * until a condition holds. The event handlers append to the public vectors, and navigate and
 * wait_completed watch the completed vector grow to know that a load has ended.
 */
#include "web_view_harness.h"

namespace kestal::webview_runtime::test {

// Null is accepted: utf8 turns it into an empty string and CoTaskMemFree ignores it. Handlers can
// therefore start with a null pointer and pass it here even if the getter set nothing.
std::string take(LPWSTR text) {
  std::string out = utf8(text);
  ::CoTaskMemFree(text);
  return out;
}

const Loader& Loader::get() {
  // The static initialiser runs once, so a failed load is also remembered. Nothing here frees the
  // module, which keeps the function pointers usable.
  static const Loader loader = [] {
    Loader l;
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    // Keeps the final separator so the DLL name can be appended directly: "C:/t/a.exe" has its
    // last one at index 4, and resizing to 5 leaves "C:/t/".
    folder.resize(folder.find_last_of(L"\\/") + 1);
    l.module = ::LoadLibraryW((folder + L"WebView2Loader.dll").c_str());
    if (l.module) {
      l.create_environment = reinterpret_cast<decltype(l.create_environment)>(
          reinterpret_cast<void*>(::GetProcAddress(l.module, "CreateCoreWebView2EnvironmentWithOptions")));
      l.browser_version = reinterpret_cast<decltype(l.browser_version)>(
          reinterpret_cast<void*>(::GetProcAddress(l.module, "GetAvailableCoreWebView2BrowserVersionString")));
      // Null when the loaded DLL lacks this export, so check it before calling.
      l.objects = reinterpret_cast<decltype(l.objects)>(
          reinterpret_cast<void*>(::GetProcAddress(l.module, "KestalWebViewRuntimeObjects")));
    }
    return l;
  }();
  return loader;
}

bool pump_until(const std::function<bool()>& done, DWORD limit_ms) {
  const ULONGLONG end = ::GetTickCount64() + limit_ms;
  while (!done()) {
    // The limit is tested only between rounds, so a slow handler can overrun it. A condition that
    // already holds returns true without pumping.
    if (::GetTickCount64() > end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    // The queue is emptied each round because the wait above wakes for new input, not for messages
    // it has already reported. Its 50 ms cap gets done() retested even when no message comes.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return true;
}

WebViewHarness::WebViewHarness(const std::wstring& user_data_folder) {
  window_ = ::CreateWindowExW(0, L"STATIC", L"Kestal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
  const Loader& loader = Loader::get();
  if (!window_ || !loader.create_environment) return;
  // True only while the create call is on the stack, which lets the callback tell whether it ran
  // inside that call or later from the message loop.
  bool creating = true;
  bool answered = false;
  auto on_environment = EnvironmentCreated::make([&](HRESULT hr, ICoreWebView2Environment* environment) {
    saw_callback();
    if (creating) called_back_inside_creation = true;
    // Set on failure too, so the wait ends at once; the empty environment_ then marks the failure.
    answered = true;
    if (SUCCEEDED(hr) && environment) {
      // The argument is only borrowed, and put() stores a pointer without adding a reference. This
      // AddRef supplies the one environment_ later releases.
      environment->AddRef();
      *environment_.put() = environment;
    }
    return S_OK;
  });
  const HRESULT hr = loader.create_environment(nullptr, user_data_folder.c_str(), nullptr, on_environment.get());
  creating = false;
  if (FAILED(hr) || !pump_until([&] { return answered; }) || !environment_) return;

  // Still true from the first wait; without this reset the second would return before the
  // controller arrived.
  answered = false;
  auto on_controller = ControllerCreated::make([&](HRESULT result, ICoreWebView2Controller* controller) {
    saw_callback();
    answered = true;
    if (SUCCEEDED(result) && controller) {
      controller->AddRef();
      *controller_.put() = controller;
    }
    return S_OK;
  });
  if (FAILED(environment_->CreateCoreWebView2Controller(window_, on_controller.get())) ||
      !pump_until([&] { return answered; }) || !controller_)
    return;
  RECT client;
  ::GetClientRect(window_, &client);
  controller_->put_Bounds(client);
  if (FAILED(controller_->get_CoreWebView2(view_.put()))) return;
  add_handlers();
}

WebViewHarness::~WebViewHarness() {
  // The controller is closed and the references dropped while the parent window still exists. Left
  // to the member destructors, the releases would come after DestroyWindow.
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
  if (window_) ::DestroyWindow(window_);
}

void WebViewHarness::add_handlers() {
  // One token serves every registration and is overwritten each time, since no handler is removed
  // individually. Each local Com drops its reference on return, leaving the view's own to keep the
  // handler alive.
  EventRegistrationToken token;
  auto starting = NavigationStarting::make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    saw_callback();
    LPWSTR uri = nullptr;
    BOOL redirected = FALSE;
    args->get_Uri(&uri);
    args->get_IsRedirected(&redirected);
    // Recorded before refuse is asked, so cancelled navigations are listed as well.
    started.push_back({take(uri), redirected != FALSE});
    if (refuse(started.back().uri)) args->put_Cancel(TRUE);
    return S_OK;
  });
  view_->add_NavigationStarting(starting.get(), &token);

  auto done = Callback<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                       ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>::make(
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        saw_callback();
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
        // Stays -1 if the arguments don't offer the second interface.
        int http_status = -1;
        Com<ICoreWebView2NavigationCompletedEventArgs2> args2;
        if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                           reinterpret_cast<void**>(args2.put())))) {
          args2->get_HttpStatusCode(&http_status);
        }
        completed.push_back({success != FALSE, status, http_status});
        return S_OK;
      });
  view_->add_NavigationCompleted(done.get(), &token);

  auto title = Callback<ICoreWebView2DocumentTitleChangedEventHandler, IID_ICoreWebView2DocumentTitleChangedEventHandler,
                        ICoreWebView2*, IUnknown*>::make([this](ICoreWebView2* sender, IUnknown*) {
    saw_callback();
    LPWSTR text = nullptr;
    sender->get_DocumentTitle(&text);
    titles.push_back(take(text));
    return S_OK;
  });
  view_->add_DocumentTitleChanged(title.get(), &token);

  auto message = Callback<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                          ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>::make(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        saw_callback();
        LPWSTR source = nullptr, json = nullptr, text = nullptr;
        args->get_Source(&source);
        args->get_WebMessageAsJson(&json);
        // Succeeds only for posted strings. Posting "hi" gives the quoted JSON and the text hi;
        // posting an object gives its JSON, a failure code and empty text.
        const HRESULT text_result = args->TryGetWebMessageAsString(&text);
        messages.push_back({take(source), take(json), text_result, take(text)});
        return S_OK;
      });
  view_->add_WebMessageReceived(message.get(), &token);

  auto new_window = Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>::make(
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        saw_callback();
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        new_windows.push_back(take(uri));
        // Marked handled with no window supplied, so no popup opens.
        args->put_Handled(TRUE);
        return S_OK;
      });
  view_->add_NewWindowRequested(new_window.get(), &token);

  auto permission = Callback<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
                             ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>::make(
      [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        saw_callback();
        LPWSTR uri = nullptr;
        COREWEBVIEW2_PERMISSION_KIND kind{};
        args->get_Uri(&uri);
        args->get_PermissionKind(&kind);
        permissions.push_back({kind, take(uri)});
        // Read at each request, so a test can change the answer between requests.
        args->put_State(permission_answer);
        return S_OK;
      });
  view_->add_PermissionRequested(permission.get(), &token);

  auto full = Callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                       IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler, ICoreWebView2*, IUnknown*>::make(
      [this](ICoreWebView2* sender, IUnknown*) {
        saw_callback();
        BOOL on = FALSE;
        sender->get_ContainsFullScreenElement(&on);
        full_screen.push_back(on != FALSE);
        return S_OK;
      });
  view_->add_ContainsFullScreenElementChanged(full.get(), &token);

  auto failed = Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                         ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>::make(
      [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        saw_callback();
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        args->get_ProcessFailedKind(&kind);
        failures.push_back(kind);
        return S_OK;
      });
  view_->add_ProcessFailed(failed.get(), &token);
}

bool WebViewHarness::wait_completed(std::size_t seen) {
  // With seen at 2, the wait ends once a third entry exists. If several arrived together, the last
  // decides the result.
  return pump_until([&] { return completed.size() > seen; }) && completed.back().success;
}

bool WebViewHarness::navigate(const std::string& uri) {
  // Counted before Navigate so that a completion can't slip in ahead of the count.
  const std::size_t seen = completed.size();
  if (FAILED(view_->Navigate(wide(uri).c_str()))) return false;
  return wait_completed(seen);
}

std::string WebViewHarness::execute(const std::string& script) {
  std::optional<std::string> result;
  auto done = ScriptDone::make([&](HRESULT hr, LPCWSTR json) {
    saw_callback();
    // These fallback words can't be confused with a script's result: a script returning the string
    // failed yields it in JSON quotes.
    result = SUCCEEDED(hr) ? utf8(json) : "failed";
    return S_OK;
  });
  if (FAILED(view_->ExecuteScript(wide(script).c_str(), done.get()))) return "not run";
  return pump_until([&] { return result.has_value(); }) ? *result : "no answer";
}

COLORREF WebViewHarness::wait_for_corner_colour(COLORREF expected) {
  HWND page_window = ::GetWindow(window_, GW_CHILD);
  RECT client{};
  // The minimum of 10 keeps the sampled point, 5 pixels in from each edge, inside the window.
  if (!page_window || !::GetClientRect(page_window, &client) || client.right < 10 || client.bottom < 10) return CLR_INVALID;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  // Made from the screen context because a new memory context holds a monochrome bitmap, which
  // would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  COLORREF corner = CLR_INVALID;
  // The outcome is ignored on purpose: after a timeout, corner still holds the last colour read,
  // so the caller can see what was painted instead. Each retest paints afresh.
  pump_until([&] {
    ::SendMessageW(page_window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    corner = ::GetPixel(memory, client.right - 5, client.bottom - 5);
    return corner == expected;
  });
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return corner;
}

// Needs ready() to be true, since view_ is used unchecked.
std::string WebViewHarness::source() const {
  LPWSTR uri = nullptr;
  view_->get_Source(&uri);
  return take(uri);
}

}  // namespace kestal::webview_runtime::test
