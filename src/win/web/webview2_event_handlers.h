#pragma once
#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ground/web_view.h"
#include "web/webview2_loader.h"

namespace kestal::win {

class ViewCore;
struct SharedEnvironment;

// Handlers registered on one web view, taken away together when it closes.
class EventRegistrations {
 public:
  template <class Add, class Remove, class Interface>
  WebViewStatus add(ICoreWebView2* webview, Add add_to, Remove remove_from, Interface* handler);
  // Takes every handler away; the web view must still be held.
  void remove_all();

 private:
  std::vector<std::function<void()>> removals_;
};

// A handler asked for through the web view layer, and what to call when it cannot be registered.
template <class Handler>
struct Watch {
  Handler handler;
  std::function<void(const WebViewError&)> could_not_watch;
};
using ProcessWatch = Watch<std::function<void(std::uint32_t)>>;
using FullScreenWatch = Watch<std::function<void(bool)>>;

// The handlers every web view gets before its first navigation: the navigation filter, new
// windows, page messages, the title and finished loads, each reaching the settings of the web
// view through a weak pointer, so a dropped web view is never called back.
WebViewStatus add_page_handlers(ICoreWebView2* webview, const std::weak_ptr<ViewCore>& core,
                                EventRegistrations& registrations);

// The process-failure and full-screen-element handlers; could_not_watch hears why one failed.
void add_process_watch(ICoreWebView2* webview, ProcessWatch watch, EventRegistrations& registrations);
// Marks the environment spent when its browser process exits, so the next web view gets a
// fresh one; without this handler the environment is renewed only after a failed creation.
void add_browser_exit_watch(ICoreWebView2* webview, const std::weak_ptr<SharedEnvironment>& environment,
                            EventRegistrations& registrations);
void add_full_screen_watch(ICoreWebView2* webview, FullScreenWatch watch, EventRegistrations& registrations);

template <class Add, class Remove, class Interface>
WebViewStatus EventRegistrations::add(ICoreWebView2* webview, Add add_to, Remove remove_from, Interface* handler) {
  EventRegistrationToken token{};
  const HRESULT result = (webview->*add_to)(handler, &token);
  if (FAILED(result)) return WebViewError{hresult_text("a web view handler couldn't be registered", result)};
  removals_.push_back([webview, remove_from, token] { (webview->*remove_from)(token); });
  return std::nullopt;
}

}  // namespace kestal::win
