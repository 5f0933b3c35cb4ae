#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ground/window_id.h"
#include "ground/colours.h"

namespace kestal {

// Why a web view could not be built or asked something, in words ready for the app log.
struct WebViewError {
  std::string message;
  bool operator==(const WebViewError&) const = default;
};

// Success, or the reason an operation of a web view failed.
using WebViewStatus = std::optional<WebViewError>;

enum class NavigationDecision { Allow, Refuse };

// A page load that ended: the address the web view shows, whether the platform counts it a
// success, the HTTP status of the answer (0 when there was none, or it cannot be read) and the
// platform's error number (WebView2's COREWEBVIEW2_WEB_ERROR_STATUS; 0 when unknown).
struct LoadFinished {
  std::string address;
  bool success = false;
  int http_status = 0;
  std::int32_t web_error = 0;
};

// What a web view starts with: an address to load or an HTML text to show.
struct WebAddress {
  std::string address;
};
struct WebHtml {
  std::string html;
};
using WebContent = std::variant<WebAddress, WebHtml>;

// Everything fixed when a web view is built. The handlers are called on the event-loop thread,
// from the window's message dispatch, never from inside a call made on the web view; they only
// decide and post events.
struct WebViewSettings {
  // Run at document creation in the main frame only, before the page's own scripts.
  std::string init_script;
  // The colour shown before and behind the first page, so a dark window never flashes white.
  Rgba background = {0, 0, 0, 255};
  // Every navigation of the main frame, the page's own included; a refused one never loads.
  std::function<NavigationDecision(std::string_view address)> navigation_filter;
  // A page asked for a window (target link, window.open): the web view never opens one itself.
  std::function<void(std::string_view address)> new_window;
  // A text the page sent with window.ipc.postMessage.
  std::function<void(std::string_view text)> page_message;
  std::function<void(std::string_view title)> title_changed;
  // Whether a page or frame at this address may read the clipboard without asking; the grant is
  // not remembered. Other permission requests keep the platform's default.
  std::function<bool(std::string_view address)> may_read_clipboard;
  std::function<void(const LoadFinished& load)> load_finished;
  // Building went wrong after build() had returned (the platform builds asynchronously); the
  // web view shows nothing and asks nothing more.
  std::function<void(const WebViewError& error)> build_failed;
};

// One web view, built into a window and filling it. Dropping it closes the page. Requests made
// before the platform has finished building it are kept in order and carried out then.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual WebViewStatus load_address(std::string_view address) = 0;
  virtual WebViewStatus load_html(std::string_view html) = 0;
  // The script's result is not reported back.
  virtual WebViewStatus run_script(std::string_view script) = 0;
  // None when it cannot be read (no page yet, or the web view is gone).
  virtual std::optional<std::string> current_address() const = 0;
  virtual WebViewStatus reload() = 0;
  // The platform is still building it: its environment, its controller or its page scripts have
  // not all come. False once it is ready, and after it failed.
  virtual bool being_set_up() const = 0;
  // A browser process of this web view failed; the kind is the platform's number. When the
  // handler cannot be registered, could_not_watch is called once with the reason, at once or
  // when the web view is ready.
  virtual void watch_process_failures(std::function<void(std::uint32_t kind)> handler,
                                      std::function<void(const WebViewError&)> could_not_watch) = 0;
  // The page put an element into full screen or took it out.
  virtual void watch_full_screen_element(std::function<void(bool has_element)> handler,
                                         std::function<void(const WebViewError&)> could_not_watch) = 0;
};

using BuiltWebView = std::variant<std::unique_ptr<WebView>, WebViewError>;

// The one process-wide context on the web views' user data folder: every web view built in it
// shares cookies, storage and cache.
class WebContext {
 public:
  virtual ~WebContext() = default;
  virtual BuiltWebView build(WindowId window, WebViewSettings settings, WebContent content) = 0;
};

}  // namespace kestal
