#include "environment.h"

#include "controller.h"
#include "event_args.h"

#include "module_instance.h"

namespace kestal::webview_runtime {
namespace {

// A controller creation not yet answered. WebView2 completes it with E_ABORT from inside
// DestroyWindow when its parent window goes first.
struct PendingController {
  SharedHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held;
  HWND parent = nullptr;
  bool answered = false;
  HWND watch = nullptr;  // a hidden child of the parent, while the parent is watched
};
using PendingRef = std::shared_ptr<PendingController>;

constexpr wchar_t parent_watch_class[] = L"KestalWebViewRuntimeParentWatch";

// The parent is watched through a hidden child window of its own, which DestroyWindow destroys
// with it: no subclass, so that the DLL, like Microsoft's loader, needs no Common Controls.
LRESULT CALLBACK parent_watch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    if (auto* pending = reinterpret_cast<PendingRef*>(::SetWindowLongPtrW(window, GWLP_USERDATA, 0))) {
      const PendingRef kept = *pending;
      kept->watch = nullptr;
      delete pending;
      if (!kept->answered) {
        kept->answered = true;
        try {
          (*kept->held)->Invoke(E_ABORT, nullptr);
        } catch (...) {
          // The program's handler must not unwind through DestroyWindow.
        }
      }
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Watches the parent until the creation is answered.
void watch_parent(const PendingRef& pending) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = parent_watch_proc;
    wc.hInstance = module_instance();
    wc.lpszClassName = parent_watch_class;
    return ::RegisterClassW(&wc) != 0;
  }();
  if (!registered) return;
  HWND watch = ::CreateWindowExW(WS_EX_NOPARENTNOTIFY, parent_watch_class, L"", WS_CHILD | WS_DISABLED, 0, 0, 0, 0,
                                 pending->parent, nullptr, module_instance(), nullptr);
  if (!watch) return;
  ::SetWindowLongPtrW(watch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PendingRef(pending)));
  pending->watch = watch;
}

// The creation is answered with the window alive: the watch ends.
void stop_watching(const PendingRef& pending) {
  HWND watch = std::exchange(pending->watch, nullptr);
  if (!watch) return;
  delete reinterpret_cast<PendingRef*>(::SetWindowLongPtrW(watch, GWLP_USERDATA, 0));
  ::DestroyWindow(watch);
}

}  // namespace

Environment::Environment(std::shared_ptr<BridgeSession> session, std::string version)
    : session_(std::move(session)), version_(std::move(version)), background_(default_background_from_variable()) {
  session_->set_environment_sink([this](const nlohmann::json& event) {
    const std::string kind = event.value("ev", "");
    ComRef<Environment> self = ComRef<Environment>::add_ref(this);  // a handler may release the last reference
    if (kind == "newBrowserVersion") {
      new_version_.raise(static_cast<ICoreWebView2Environment*>(this), static_cast<IUnknown*>(nullptr));
    } else if (kind == "browserExited") {
      ComRef<BrowserProcessExitedArgs> args(
          new BrowserProcessExitedArgs(static_cast<COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND>(event.value("kind", 0))));
      browser_exited_.raise(static_cast<ICoreWebView2Environment*>(this), args.get());
    }
  });
}

Environment::~Environment() { session_->set_environment_sink(nullptr); }

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  session_->record("ICoreWebView2Environment::CreateCoreWebView2Controller");
  if (!handler) return E_POINTER;
  if (!::IsWindow(parent)) return E_INVALIDARG;
  RECT bounds{};
  ::GetClientRect(parent, &bounds);
  nlohmann::json op{{"op", "createView"}, {"width", bounds.right - bounds.left}, {"height", bounds.bottom - bounds.top}};
  auto pending = std::make_shared<PendingController>();
  pending->held = share<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler);
  pending->parent = parent;
  watch_parent(pending);
  // Chromium paints the environment's colour from the first frame, as WebView2 does with it.
  if (background_) op["background"] = {{"r", background_->R}, {"g", background_->G}, {"b", background_->B}, {"a", background_->A}};
  session_->request(op, [session = session_, parent, bounds, background = background_, pending](const nlohmann::json& reply) {
    const auto& held = pending->held;
    stop_watching(pending);
    // Answered already from inside DestroyWindow: the page is not wanted.
    if (pending->answered) {
      if (reply.value("ok", false)) session->send({{"op", "closeView"}, {"view", reply.value("view", 0LL)}});
      return;
    }
    pending->answered = true;
    if (!reply.value("ok", false) || !::IsWindow(parent)) {
      if (reply.value("ok", false)) session->send({{"op", "closeView"}, {"view", reply.value("view", 0LL)}});
      const auto failed = static_cast<HRESULT>(reply.value("hresult", static_cast<long long>(E_FAIL)));
      (*held)->Invoke(reply.value("ok", false) ? HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE) : failed, nullptr);
      return;
    }
    ComRef<WebView> view(new WebView(session, reply.value("view", 0LL), parent, bounds));
    ComRef<Controller> controller(new Controller(std::move(view), parent, bounds));
    if (background) controller->start_with_background(*background);
    (*held)->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

std::optional<COREWEBVIEW2_COLOR> Environment::default_background_from_variable() {
  char text[64] = {};
  const DWORD length = ::GetEnvironmentVariableA("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", text, sizeof text);
  if (length == 0 || length >= sizeof text) return std::nullopt;
  std::string hex(text, length);
  if (hex.starts_with("0x") || hex.starts_with("0X")) hex.erase(0, 2);
  if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  const auto argb = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
  return COREWEBVIEW2_COLOR{static_cast<BYTE>(argb >> 24), static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8),
                            static_cast<BYTE>(argb)};
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  session_->record("ICoreWebView2Environment::get_BrowserVersionString");
  return co_task_string(version_, version);
}

HRESULT Environment::CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) {
  session_->record("ICoreWebView2Environment::CreateWebResourceResponse");
  return E_NOTIMPL;
}

HRESULT Environment::add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                    EventRegistrationToken* token) {
  session_->record("ICoreWebView2Environment::add_NewBrowserVersionAvailable");
  return new_version_.add(handler, token);
}

HRESULT Environment::remove_NewBrowserVersionAvailable(EventRegistrationToken token) {
  session_->record("ICoreWebView2Environment::remove_NewBrowserVersionAvailable");
  return new_version_.remove(token);
}

HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
  session_->record("ICoreWebView2Environment5::add_BrowserProcessExited");
  return browser_exited_.add(handler, token);
}

HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken token) {
  session_->record("ICoreWebView2Environment5::remove_BrowserProcessExited");
  return browser_exited_.remove(token);
}

HRESULT Environment::CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**) {
  session_->record("ICoreWebView2Environment2::CreateWebResourceRequest");
  return E_NOTIMPL;
}

HRESULT Environment::CreateCoreWebView2CompositionController(
    HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) {
  session_->record("ICoreWebView2Environment3::CreateCoreWebView2CompositionController");
  return E_NOTIMPL;
}

HRESULT Environment::CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) {
  session_->record("ICoreWebView2Environment3::CreateCoreWebView2PointerInfo");
  return E_NOTIMPL;
}

HRESULT Environment::GetAutomationProviderForWindow(HWND, IUnknown**) {
  session_->record("ICoreWebView2Environment4::GetAutomationProviderForWindow");
  return E_NOTIMPL;
}

}  // namespace kestal::webview_runtime
