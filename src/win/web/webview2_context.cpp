#include "web/webview2_context.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sys/exe_dir.h"
#include "sys/wide_text.h"
#include "sys/com_apartment.h"
#include "sys/common_controls.h"
#include "web/document_scripts.h"
#include "web/page_scripts.h"
#include "web/web_view_requests.h"
#include "web/webview2_interfaces.h"

namespace kestal::win {
namespace {

WebViewStatus status_of(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return std::nullopt;
  return WebViewError{hresult_text(what, result)};
}

std::string text_of(const CoTaskText& text) { return text.get() ? to_utf8(text.get()) : std::string(); }

// What a finished navigation reports; the HTTP status only from runtimes that give it.
LoadFinished load_of(ICoreWebView2NavigationCompletedEventArgs& args, std::string address) {
  LoadFinished load{std::move(address)};
  BOOL success = FALSE;
  load.success = SUCCEEDED(args.get_IsSuccess(&success)) && success != FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (SUCCEEDED(args.get_WebErrorStatus(&error))) load.web_error = static_cast<std::int32_t>(error);
  ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
  int status = 0;
  if (SUCCEEDED(args.QueryInterface(wv2::navigation_completed2_id, reinterpret_cast<void**>(args2.put()))) && args2 &&
      SUCCEEDED(args2->get_HttpStatusCode(&status))) {
    load.http_status = status;
  }
  return load;
}

template <class Handler>
struct Watch {
  Handler handler;
  std::function<void(const WebViewError&)> could_not_watch;
};
using ProcessWatch = Watch<std::function<void(std::uint32_t)>>;
using FullScreenWatch = Watch<std::function<void(bool)>>;

class ViewCore;

// The environment, shared by the context and every web view built in it.
struct SharedEnvironment {
  ComApartment apartment;
  std::optional<WebView2Loader> loader;  // kept loaded while anything of WebView2 lives
  WebView2Exports exports;
  enum class Stage { Waiting, Ready, Failed } stage = Stage::Waiting;
  ComPtr<ICoreWebView2Environment> environment;
  WebViewError failure;
  std::vector<std::weak_ptr<ViewCore>> waiting;
};

constexpr UINT_PTR subclass_id = 0x4b57;  // one subclass of ours per parent window

// The state of one web view; the handlers WebView2 holds reach it only through weak pointers,
// so a dropped web view is never called back.
class ViewCore : public std::enable_shared_from_this<ViewCore> {
 public:
  ViewCore(HWND parent, WebViewSettings settings, std::shared_ptr<SharedEnvironment> environment)
      : parent_(parent), settings_(std::move(settings)), environment_(std::move(environment)) {}

  // Asks WebView2 for the controller; an error here is the build's own failure.
  WebViewStatus start() {
    std::weak_ptr<ViewCore> weak = weak_from_this();
    auto done = wv2::handler<wv2::ControllerCompleted>([weak](HRESULT result, ICoreWebView2Controller* controller) {
      if (auto core = weak.lock()) {
        core->controller_created(result, controller);
      } else if (controller) {
        controller->Close();  // the web view was dropped while it was being built
      }
      return S_OK;
    });
    const HRESULT result = environment_->environment->CreateCoreWebView2Controller(parent_, done.get());
    if (FAILED(result)) {
      requests_.fail(WebViewError{hresult_text("the web view couldn't be created", result)});
      return requests_.failure();
    }
    return std::nullopt;
  }

  // A build that fails after build() returned.
  void fail_later(WebViewError error) {
    release();
    requests_.fail(std::move(error));
    if (settings_.build_failed) settings_.build_failed(requests_.failure());
  }

  WebViewStatus ask(WebViewRequest request) {
    if (requests_.keep(request)) return std::nullopt;
    if (requests_.stage() == WebViewRequests::Stage::Failed) return requests_.failure();
    return perform(request);
  }

  std::optional<std::string> current_address() const {
    if (!webview_) return std::nullopt;
    CoTaskText source;
    if (FAILED(webview_->get_Source(source.put())) || !source.get()) return std::nullopt;
    return text_of(source);
  }

  void watch_process_failures(ProcessWatch watch) {
    switch (requests_.stage()) {
      case WebViewRequests::Stage::Building:
        process_watch_ = std::move(watch);
        return;
      case WebViewRequests::Stage::Failed:
        watch.could_not_watch(requests_.failure());
        return;
      case WebViewRequests::Stage::Ready:
        register_process_watch(std::move(watch));
        return;
    }
  }

  void watch_full_screen_element(FullScreenWatch watch) {
    switch (requests_.stage()) {
      case WebViewRequests::Stage::Building:
        full_screen_watch_ = std::move(watch);
        return;
      case WebViewRequests::Stage::Failed:
        watch.could_not_watch(requests_.failure());
        return;
      case WebViewRequests::Stage::Ready:
        register_full_screen_watch(std::move(watch));
        return;
    }
  }

  // The web view is dropped: its handlers go, the page closes.
  void close() {
    release();
    if (requests_.stage() == WebViewRequests::Stage::Building) {
      requests_.fail(WebViewError{"the web view was closed"});
    }
  }

  void fit_to_parent() {
    if (!controller_) return;
    RECT bounds{};
    ::GetClientRect(parent_, &bounds);
    controller_->put_Bounds(bounds);
  }

 private:
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                      DWORD_PTR data) {
    try {
      auto* core = reinterpret_cast<ViewCore*>(data);
      switch (message) {
        case WM_SIZE:
          core->fit_to_parent();
          break;
        case WM_MOVE:
          if (core->controller_) core->controller_->NotifyParentWindowPositionChanged();
          break;
        case WM_SETFOCUS:
          if (core->controller_) core->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
          break;
        case WM_NCDESTROY:
          remove_window_subclass(hwnd, parent_proc, subclass_id);
          core->subclassed_ = false;
          break;
        default:
          break;
      }
    } catch (...) {
      // Following the window is best effort; the window itself carries on.
    }
    return def_subclass_proc(hwnd, message, wparam, lparam);
  }

  void controller_created(HRESULT result, ICoreWebView2Controller* controller) {
    if (requests_.stage() != WebViewRequests::Stage::Building) {
      if (controller) controller->Close();
      return;
    }
    if (FAILED(result) || !controller) {
      fail_later(WebViewError{hresult_text("the web view couldn't be created", FAILED(result) ? result : E_POINTER)});
      return;
    }
    controller->AddRef();
    controller_ = ComPtr<ICoreWebView2Controller>::adopt(controller);
    if (auto error = set_up()) {
      fail_later(std::move(*error));
      return;
    }
    for (auto& request : requests_.become_ready()) perform(request);  // each one's failure is its own
    if (process_watch_) register_process_watch(std::move(*std::exchange(process_watch_, std::nullopt)));
    if (full_screen_watch_) register_full_screen_watch(std::move(*std::exchange(full_screen_watch_, std::nullopt)));
  }

  // Everything before the first navigation: the background, the size, the handlers, the scripts.
  WebViewStatus set_up() {
    // The colour must be in place before anything loads, or a dark window flashes white.
    if (auto controller2 = controller_.query<ICoreWebView2Controller2>(wv2::controller2_id)) {
      const Rgba c = settings_.background;
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
    }
    // Older runtimes cannot follow the monitor's scale themselves; they keep their default.
    if (auto controller3 = controller_.query<ICoreWebView2Controller3>(wv2::controller3_id)) {
      const UINT dpi = ::GetDpiForWindow(parent_);
      if (dpi) controller3->put_RasterizationScale(dpi / 96.0);
      controller3->put_ShouldDetectMonitorScaleChanges(TRUE);
    }
    fit_to_parent();
    controller_->put_IsVisible(TRUE);
    if (auto error = status_of(controller_->get_CoreWebView2(webview_.put()), "the web view has no page")) {
      return error;
    }
    if (!webview_) return WebViewError{"the web view has no page"};
    if (auto error = add_handlers()) return error;
    for (const std::string& script :
         {std::string(ipc_channel_script()), main_frame_only(settings_.init_script)}) {
      auto added = wv2::handler<wv2::DocumentScriptAdded>([](HRESULT, LPCWSTR) { return S_OK; });
      if (auto error = status_of(webview_->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added.get()),
                                 "the page scripts couldn't be added")) {
        return error;
      }
    }
    subclassed_ = set_window_subclass(parent_, parent_proc, subclass_id, reinterpret_cast<DWORD_PTR>(this));
    return std::nullopt;
  }

  template <class Add, class Remove, class Interface>
  WebViewStatus add(Add add_to, Remove remove_from, Interface* handler) {
    EventRegistrationToken token{};
    const HRESULT result = (webview_.get()->*add_to)(handler, &token);
    if (FAILED(result)) return WebViewError{hresult_text("a web view handler couldn't be registered", result)};
    removals_.push_back([this, remove_from, token] { (webview_.get()->*remove_from)(token); });
    return std::nullopt;
  }

  WebViewStatus add_handlers() {
    std::weak_ptr<ViewCore> weak = weak_from_this();
    auto navigation = wv2::handler<wv2::NavigationStarting>(
        [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          auto core = weak.lock();
          if (!core || !args) return S_OK;
          CoTaskText uri;
          // An address that cannot be read cannot be allowed.
          bool refuse = FAILED(args->get_Uri(uri.put())) || !uri.get();
          if (!refuse && core->settings_.navigation_filter) {
            refuse = core->settings_.navigation_filter(text_of(uri)) == NavigationDecision::Refuse;
          }
          if (refuse) args->put_Cancel(TRUE);
          return S_OK;
        });
    auto new_window = wv2::handler<wv2::NewWindowRequested>(
        [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          if (!args) return S_OK;
          // Handled without a window of our own: the web view never opens one.
          args->put_Handled(TRUE);
          auto core = weak.lock();
          CoTaskText uri;
          if (core && core->settings_.new_window && SUCCEEDED(args->get_Uri(uri.put())) && uri.get()) {
            core->settings_.new_window(text_of(uri));
          }
          return S_OK;
        });
    auto message = wv2::handler<wv2::WebMessageReceived>(
        [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          auto core = weak.lock();
          CoTaskText text;
          // Only text messages are the page channel's; anything else is not ours to read.
          if (core && args && core->settings_.page_message && SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) {
            core->settings_.page_message(text_of(text));
          }
          return S_OK;
        });
    auto title = wv2::handler<wv2::DocumentTitleChanged>([weak](ICoreWebView2* sender, IUnknown*) {
      auto core = weak.lock();
      CoTaskText text;
      if (core && sender && core->settings_.title_changed && SUCCEEDED(sender->get_DocumentTitle(text.put()))) {
        core->settings_.title_changed(text_of(text));
      }
      return S_OK;
    });
    auto completed = wv2::handler<wv2::NavigationCompleted>(
        [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          auto core = weak.lock();
          if (!core || !args || !core->settings_.load_finished) return S_OK;
          core->settings_.load_finished(load_of(*args, core->current_address().value_or("")));
          return S_OK;
        });
    auto permission = wv2::handler<wv2::PermissionRequested>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          COREWEBVIEW2_PERMISSION_KIND kind{};
          // Pages may read the clipboard without asking; every other request keeps its default.
          if (args && SUCCEEDED(args->get_PermissionKind(&kind)) && kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) {
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
          }
          return S_OK;
        });
    if (auto e = add(&ICoreWebView2::add_NavigationStarting,
                                              &ICoreWebView2::remove_NavigationStarting, navigation.get())) {
      return e;
    }
    if (auto e = add(&ICoreWebView2::add_NewWindowRequested,
                                              &ICoreWebView2::remove_NewWindowRequested, new_window.get())) {
      return e;
    }
    if (auto e = add(&ICoreWebView2::add_WebMessageReceived,
                                              &ICoreWebView2::remove_WebMessageReceived, message.get())) {
      return e;
    }
    if (auto e = add(&ICoreWebView2::add_DocumentTitleChanged,
                                                &ICoreWebView2::remove_DocumentTitleChanged, title.get())) {
      return e;
    }
    if (auto e = add(&ICoreWebView2::add_NavigationCompleted,
                                               &ICoreWebView2::remove_NavigationCompleted, completed.get())) {
      return e;
    }
    return add(&ICoreWebView2::add_PermissionRequested,
                                         &ICoreWebView2::remove_PermissionRequested, permission.get());
  }

  void register_process_watch(ProcessWatch watch) {
    auto handler = wv2::handler<wv2::ProcessFailed>(
        [on_failure = std::move(watch.handler)](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          // A kind that cannot be read is not reported at all.
          if (args && SUCCEEDED(args->get_ProcessFailedKind(&kind))) on_failure(static_cast<std::uint32_t>(kind));
          return S_OK;
        });
    if (auto error = add(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                                             handler.get())) {
      watch.could_not_watch(*error);
    }
  }

  void register_full_screen_watch(FullScreenWatch watch) {
    auto handler = wv2::handler<wv2::FullScreenElementChanged>(
        [on_change = std::move(watch.handler)](ICoreWebView2* sender, IUnknown*) {
          BOOL has_element = FALSE;
          if (sender && SUCCEEDED(sender->get_ContainsFullScreenElement(&has_element))) on_change(has_element != FALSE);
          return S_OK;
        });
    if (auto error = add(&ICoreWebView2::add_ContainsFullScreenElementChanged,
                                                        &ICoreWebView2::remove_ContainsFullScreenElementChanged,
                                                        handler.get())) {
      watch.could_not_watch(*error);
    }
  }

  WebViewStatus perform(const WebViewRequest& request) {
    if (!webview_) return WebViewError{"the web view is closed"};
    return std::visit(
        [&](const auto& r) -> WebViewStatus {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, web_request::LoadAddress>) {
            return status_of(webview_->Navigate(to_wide(r.address).c_str()), "the address couldn't be loaded");
          } else if constexpr (std::is_same_v<R, web_request::LoadHtml>) {
            return status_of(webview_->NavigateToString(to_wide(r.html).c_str()), "the page couldn't be shown");
          } else if constexpr (std::is_same_v<R, web_request::RunScript>) {
            auto done = wv2::handler<wv2::ScriptExecuted>([](HRESULT, LPCWSTR) { return S_OK; });
            return status_of(webview_->ExecuteScript(to_wide(r.script).c_str(), done.get()),
                             "the script couldn't be run");
          } else {
            return status_of(webview_->Reload(), "the page couldn't be reloaded");
          }
        },
        request);
  }

  void release() {
    if (subclassed_) {
      remove_window_subclass(parent_, parent_proc, subclass_id);
      subclassed_ = false;
    }
    if (webview_) {
      for (auto& remove : removals_) remove();
    }
    removals_.clear();
    webview_.reset();
    if (controller_) controller_->Close();
    controller_.reset();
  }

  HWND parent_;
  WebViewSettings settings_;
  std::shared_ptr<SharedEnvironment> environment_;
  WebViewRequests requests_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::vector<std::function<void()>> removals_;
  std::optional<ProcessWatch> process_watch_;
  std::optional<FullScreenWatch> full_screen_watch_;
  bool subclassed_ = false;
};

class WebView2View final : public WebView {
 public:
  explicit WebView2View(std::shared_ptr<ViewCore> core) : core_(std::move(core)) {}
  ~WebView2View() override {
    try {
      core_->close();
    } catch (...) {
      // Closing asks nothing that can fail in a way the caller could act on.
    }
  }

  WebViewStatus load_address(std::string_view address) override {
    return core_->ask(web_request::LoadAddress{std::string(address)});
  }
  WebViewStatus load_html(std::string_view html) override { return core_->ask(web_request::LoadHtml{std::string(html)}); }
  WebViewStatus run_script(std::string_view script) override {
    return core_->ask(web_request::RunScript{std::string(script)});
  }
  std::optional<std::string> current_address() const override { return core_->current_address(); }
  WebViewStatus reload() override { return core_->ask(web_request::Reload{}); }
  void watch_process_failures(std::function<void(std::uint32_t)> handler,
                              std::function<void(const WebViewError&)> could_not_watch) override {
    core_->watch_process_failures({std::move(handler), std::move(could_not_watch)});
  }
  void watch_full_screen_element(std::function<void(bool)> handler,
                                 std::function<void(const WebViewError&)> could_not_watch) override {
    core_->watch_full_screen_element({std::move(handler), std::move(could_not_watch)});
  }

 private:
  std::shared_ptr<ViewCore> core_;
};

class WebView2Context final : public WebContext {
 public:
  explicit WebView2Context(std::shared_ptr<SharedEnvironment> environment) : environment_(std::move(environment)) {}

  BuiltWebView build(WindowId window, WebViewSettings settings, WebContent content) override {
    if (environment_->stage == SharedEnvironment::Stage::Failed) return environment_->failure;
    const HWND parent = reinterpret_cast<HWND>(window);
    if (!::IsWindow(parent)) return WebViewError{"the web view has no window to live in"};
    auto core = std::make_shared<ViewCore>(parent, std::move(settings), environment_);
    std::visit(
        [&](auto& c) {
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, WebAddress>) {
            core->ask(web_request::LoadAddress{std::move(c.address)});
          } else {
            core->ask(web_request::LoadHtml{std::move(c.html)});
          }
        },
        content);
    if (environment_->stage == SharedEnvironment::Stage::Ready) {
      if (auto error = core->start()) return *error;
    } else {
      environment_->waiting.push_back(core);
    }
    return std::make_unique<WebView2View>(std::move(core));
  }

 private:
  std::shared_ptr<SharedEnvironment> environment_;
};

void environment_created(SharedEnvironment& env, HRESULT result, ICoreWebView2Environment* created) {
  if (env.stage != SharedEnvironment::Stage::Waiting) return;
  auto waiting = std::exchange(env.waiting, {});
  if (FAILED(result) || !created) {
    env.stage = SharedEnvironment::Stage::Failed;
    env.failure = WebViewError{hresult_text("the WebView2 runtime couldn't start", FAILED(result) ? result : E_POINTER)};
    for (auto& weak : waiting) {
      if (auto core = weak.lock()) core->fail_later(env.failure);
    }
    return;
  }
  created->AddRef();
  env.environment = ComPtr<ICoreWebView2Environment>::adopt(created);
  env.stage = SharedEnvironment::Stage::Ready;
  for (auto& weak : waiting) {
    if (auto core = weak.lock()) {
      if (auto error = core->start()) core->fail_later(*error);
    }
  }
}

}  // namespace

std::shared_ptr<WebContext> make_webview2_context(std::optional<WebView2Loader> loader, WebView2Exports exports,
                                                  const FilePath& user_data_folder) {
  auto env = std::make_shared<SharedEnvironment>();
  env->loader = std::move(loader);
  env->exports = exports;
  std::weak_ptr<SharedEnvironment> weak = env;
  auto done = wv2::handler<wv2::EnvironmentCompleted>([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto e = weak.lock()) environment_created(*e, result, created);
    return S_OK;
  });
  const HRESULT result = exports.create_environment(nullptr, user_data_folder.wstring().c_str(), nullptr, done.get());
  if (FAILED(result) && env->stage == SharedEnvironment::Stage::Waiting) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->failure = WebViewError{hresult_text("the WebView2 runtime couldn't start", result)};
  }
  return std::make_shared<WebView2Context>(std::move(env));
}

std::shared_ptr<WebContext> make_webview2_context(const FilePath& program_folder,
                                                  const FilePath& user_data_folder) {
  auto loaded = load_webview2_loader(program_folder);
  if (auto* error = std::get_if<WebViewError>(&loaded)) {
    // Without the loader every build fails with the reason, and the windows' fallbacks run.
    auto env = std::make_shared<SharedEnvironment>();
    env->stage = SharedEnvironment::Stage::Failed;
    env->failure = *error;
    return std::make_shared<WebView2Context>(std::move(env));
  }
  auto& loader = std::get<WebView2Loader>(loaded);
  const WebView2Exports exports = loader.exports;
  return make_webview2_context(std::move(loader), exports, user_data_folder);
}

}  // namespace kestal::win
