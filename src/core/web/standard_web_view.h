#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "ground/colours.h"
#include "ground/web_view.h"
#include "ground/web_window.h"

namespace kestal {

// What each window kind adds to the standard web view settings.
struct WindowKindHandlers {
  std::function<NavigationDecision(std::string_view address)> navigation_filter;
  std::function<void(std::string_view text)> page_message;
  // The window's own pages, which alone may read the clipboard.
  std::function<bool(std::string_view address)> own_page;
};

// The settings every main window and PC window web view gets: the window.open replacement as
// its one main-frame script, the theme's ground behind the page, new-window requests routed
// and refused, page titles posted as TitleChanged and finished loads as PageLoaded for the window.
WebViewSettings standard_web_view_settings(WindowId window, const EventProxy& proxy, Rgba ground,
                                           std::string_view web_app_host, WindowKindHandlers kind);

// The text logged when a web view's process failures cannot be watched.
inline constexpr std::string_view cannot_watch_web_view = "this window can't watch its web view: ";

// The error of a web view that was not ready within the limit, as the fallback's log line gives it.
std::string web_view_not_ready(std::chrono::seconds limit);

// Builds the web view of a window in the shared context with the standard settings and
// watches its process failures (posting WebViewProcessFailed); a window that cannot be watched
// still opens, without recovery. The web view must be ready by `ready_by`. On failure the
// window is dropped and the error returned.
std::variant<WebWindow, WebViewError> build_web_window(WebContext& context, std::unique_ptr<NativeWindow> window,
                                                       WebContent content, const EventProxy& proxy, AppLog& log,
                                                       Rgba ground, std::string_view web_app_host,
                                                       WindowKindHandlers kind,
                                                       std::chrono::steady_clock::time_point ready_by);

}  // namespace kestal
