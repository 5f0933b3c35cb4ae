#include "web/webview2_view_core.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "sys/common_controls.h"
#include "sys/wide_text.h"
#include "web/document_scripts.h"
#include "web/page_scripts.h"
#include "web/webview2_interfaces.h"
#include "web/webview2_permissions.h"

namespace kestal::win {
namespace {

constexpr UINT_PTR subclass_id = 0x4b57;  // one subclass of ours per parent window

}  // namespace

WebViewStatus ViewCore::begin() { return attach(source_->current()); }

WebViewStatus ViewCore::attach(std::shared_ptr<SharedEnvironment> environment) {
  environment_ = std::move(environment);
  switch (environment_->stage) {
    case SharedEnvironment::Stage::Failed:
      requests_.fail(environment_->failure);
      return requests_.failure();
    case SharedEnvironment::Stage::Waiting:
      environment_->waiting.push_back(weak_from_this());
      return std::nullopt;
    case SharedEnvironment::Stage::Ready:
      break;
  }
  return start();
}

void ViewCore::environment_ready() {
  if (auto error = start()) fail_later(std::move(*error));
}

// A failed creation may be the environment's fault (its browser gone, its runtime folder removed
// by an update, a browser it joined that was on its way out), so the build is tried once more in
// a fresh one, whether or not the environment had served before.
WebViewStatus ViewCore::creation_failed(HRESULT result) {
  environment_->spent = true;
  if (!retried_ && ::IsWindow(parent_)) {
    retried_ = true;
    return attach(source_->current());
  }
  requests_.fail(WebViewError{hresult_text("the web view couldn't be created", result)});
  return requests_.failure();
}

WebViewStatus ViewCore::start() {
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
  if (FAILED(result)) return creation_failed(result);
  // The parent is followed from here on, so that Common Controls, which the subclass may have to
  // load, comes while WebView2 makes the controller instead of before the first navigation.
  if (!subclassed_) {
    subclassed_ = set_window_subclass(parent_, parent_proc, subclass_id, reinterpret_cast<DWORD_PTR>(this));
  }
  return std::nullopt;
}

void ViewCore::fail_later(WebViewError error) {
  release();
  requests_.fail(std::move(error));
  if (settings_.build_failed) settings_.build_failed(requests_.failure());
}

WebViewStatus ViewCore::ask(WebViewRequest request) {
  if (requests_.keep(request)) return std::nullopt;
  if (requests_.stage() == WebViewRequests::Stage::Failed) return requests_.failure();
  return perform(request);
}

std::optional<std::string> ViewCore::current_address() const {
  if (!webview_) return std::nullopt;
  CoTaskText source;
  if (FAILED(webview_->get_Source(source.put())) || !source.get()) return std::nullopt;
  return text_of(source);
}

// A watch asked for while building waits in `pending` until the web view is ready.
template <class W, class Add>
void ViewCore::watch(std::optional<W>& pending, W watch, Add add) {
  switch (requests_.stage()) {
    case WebViewRequests::Stage::Building:
      pending = std::move(watch);
      return;
    case WebViewRequests::Stage::Failed:
      watch.could_not_watch(requests_.failure());
      return;
    case WebViewRequests::Stage::Ready:
      add(webview_.get(), std::move(watch), registrations_);
      return;
  }
}

// A browser that fails while the page scripts are still being added must be heard too, so the
// watch is registered as soon as the web view exists.
void ViewCore::watch_process_failures(ProcessWatch watch) {
  if (webview_ && requests_.stage() == WebViewRequests::Stage::Building) {
    add_process_watch(webview_.get(), std::move(watch), registrations_);
    return;
  }
  this->watch(process_watch_, std::move(watch), add_process_watch);
}

void ViewCore::watch_full_screen_element(FullScreenWatch watch) {
  this->watch(full_screen_watch_, std::move(watch), add_full_screen_watch);
}

void ViewCore::close() {
  // Dropped while its environment was still coming: should that never come, the next web view
  // must not wait for it as well.
  if (environment_ && environment_->stage == SharedEnvironment::Stage::Waiting) environment_->spent = true;
  release();
  if (requests_.stage() == WebViewRequests::Stage::Building) {
    requests_.fail(WebViewError{"the web view was closed"});
  }
}

void ViewCore::fit_to_parent() {
  if (!controller_) return;
  RECT bounds{};
  ::GetClientRect(parent_, &bounds);
  controller_->put_Bounds(bounds);
}

LRESULT CALLBACK ViewCore::parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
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

void ViewCore::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (requests_.stage() != WebViewRequests::Stage::Building) {
    if (controller) controller->Close();
    return;
  }
  if (FAILED(result) || !controller) {
    if (auto error = creation_failed(FAILED(result) ? result : E_POINTER)) fail_later(std::move(*error));
    return;
  }
  controller->AddRef();
  controller_ = ComPtr<ICoreWebView2Controller>::adopt(controller);
  environment_->used = true;
  environment_->browser_exited = false;  // a browser serves it again
  ++environment_->open_views;
  if (auto error = set_up()) fail_later(std::move(*error));
}

// A page script is sure to run in later documents only once WebView2 says it was added, so
// nothing loads before both are.
void ViewCore::script_added(HRESULT result) {
  if (requests_.stage() != WebViewRequests::Stage::Building) return;
  if (FAILED(result)) {
    fail_later(WebViewError{hresult_text("the page scripts couldn't be added", result)});
    return;
  }
  if (--scripts_pending_ > 0) return;
  for (auto& request : requests_.become_ready()) perform(request);  // each one's failure is its own
  if (full_screen_watch_) {
    add_full_screen_watch(webview_.get(), std::move(*std::exchange(full_screen_watch_, std::nullopt)), registrations_);
  }
}

// Everything before the first navigation: the handlers, the scripts, the background, the size.
// The scripts are asked for first: nothing loads until WebView2 confirms them, and the rest of
// the set-up runs while it does.
WebViewStatus ViewCore::set_up() {
  if (auto error = status_of(controller_->get_CoreWebView2(webview_.put()), "the web view has no page")) {
    return error;
  }
  if (!webview_) return WebViewError{"the web view has no page"};
  add_browser_exit_watch(webview_.get(), environment_, registrations_);
  if (process_watch_) add_process_watch(webview_.get(), std::move(*std::exchange(process_watch_, std::nullopt)), registrations_);
  if (auto error = add_page_handlers(webview_.get(), weak_from_this(), registrations_)) return error;
  if (auto error = add_permission_handler(webview_.get(), settings_.may_read_clipboard, registrations_)) return error;
  if (auto error = add_scripts()) return error;
  // The colour is in place before anything loads, or a dark window would flash white.
  if (auto controller2 = controller_.query<ICoreWebView2Controller2>(wv2::controller2_id)) {
    const Rgba c = settings_.background;
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
  }
  // The scale is left to WebView2: its own is the monitor's scale combined with the text size
  // the person chose in Windows' accessibility settings, and it follows monitor changes while
  // it detects them (its default, asked for again in case a runtime's default differs).
  if (auto controller3 = controller_.query<ICoreWebView2Controller3>(wv2::controller3_id)) {
    controller3->put_ShouldDetectMonitorScaleChanges(TRUE);
  }
  fit_to_parent();
  controller_->put_IsVisible(TRUE);
  return std::nullopt;
}

WebViewStatus ViewCore::add_scripts() {
  const std::string scripts[] = {std::string(ipc_channel_script()), main_frame_only(settings_.init_script)};
  scripts_pending_ = std::size(scripts);
  std::weak_ptr<ViewCore> weak = weak_from_this();
  for (const std::string& script : scripts) {
    auto added = wv2::handler<wv2::DocumentScriptAdded>([weak](HRESULT result, LPCWSTR) {
      if (auto core = weak.lock()) core->script_added(result);
      return S_OK;
    });
    if (auto error = status_of(webview_->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added.get()),
                               "the page scripts couldn't be added")) {
      return error;
    }
  }
  return std::nullopt;
}

WebViewStatus ViewCore::perform(const WebViewRequest& request) {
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

void ViewCore::release() {
  if (subclassed_) {
    remove_window_subclass(parent_, parent_proc, subclass_id);
    subclassed_ = false;
  }
  if (webview_) registrations_.remove_all();
  webview_.reset();
  if (controller_) {
    controller_->Close();
    --environment_->open_views;
  }
  controller_.reset();
}

}  // namespace kestal::win
