#pragma once
#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>

#include "ground/web_view.h"
#include "web/com_ptr.h"
#include "web/web_view_requests.h"
#include "web/webview2_environment.h"
#include "web/webview2_event_handlers.h"

namespace kestal::win {

// The state of one web view: its controller, its set-up before the first navigation and what
// was asked of it while it was being built. The handlers WebView2 holds reach it only through
// weak pointers, so a dropped web view is never called back.
class ViewCore : public std::enable_shared_from_this<ViewCore> {
 public:
  ViewCore(HWND parent, WebViewSettings settings, std::shared_ptr<EnvironmentSource> source)
      : parent_(parent), settings_(std::move(settings)), source_(std::move(source)) {}

  const WebViewSettings& settings() const { return settings_; }

  // Starts the build in the source's environment; an error here is the build's own failure.
  WebViewStatus begin();
  // The environment this web view waited for is ready.
  void environment_ready();
  // A build that fails after build() returned.
  void fail_later(WebViewError error);

  WebViewStatus ask(WebViewRequest request);
  // Its environment, controller or page scripts have not all come yet.
  bool being_set_up() const { return requests_.stage() == WebViewRequests::Stage::Building; }
  std::optional<std::string> current_address() const;
  void watch_process_failures(ProcessWatch watch);
  void watch_full_screen_element(FullScreenWatch watch);
  // The web view is dropped: its handlers go, the page closes.
  void close();

 private:
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data);
  template <class W, class Add>
  void watch(std::optional<W>& pending, W watch, Add add);
  WebViewStatus attach(std::shared_ptr<SharedEnvironment> environment);
  WebViewStatus start();
  WebViewStatus creation_failed(HRESULT result);
  void fit_to_parent();
  void controller_created(HRESULT result, ICoreWebView2Controller* controller);
  WebViewStatus set_up();
  WebViewStatus add_scripts();
  void script_added(HRESULT result);
  WebViewStatus perform(const WebViewRequest& request);
  void release();

  HWND parent_;
  WebViewSettings settings_;
  std::shared_ptr<EnvironmentSource> source_;
  std::shared_ptr<SharedEnvironment> environment_;
  bool retried_ = false;
  WebViewRequests requests_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  EventRegistrations registrations_;
  std::optional<ProcessWatch> process_watch_;
  std::optional<FullScreenWatch> full_screen_watch_;
  std::size_t scripts_pending_ = 0;
  bool subclassed_ = false;
};

}  // namespace kestal::win
