#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/desktop.h"
#include "ground/web_view.h"
#include "ground/window_id.h"

namespace kestal {

// The record of one main window or PC window. Dropping it destroys the window.
struct WebWindow {
  WebWindow() = default;
  WebWindow(WebWindow&&) noexcept = default;
  // Members are assigned in order, so a record moved over another (a vector closing the gap of an
  // erased window) closes the page it replaces before that page's window goes.
  WebWindow& operator=(WebWindow&&) noexcept = default;
  // The page closes before its window.
  ~WebWindow() { webview.reset(); }

  // The embedded browser; first, so that assignments replace it before the window.
  std::unique_ptr<WebView> webview;
  std::unique_ptr<NativeWindow> window;
  // PC windows: the address the window was opened with. Main window: empty.
  std::string url;
  // Recent web view process failures that led to a reload or a rebuild.
  std::vector<std::chrono::steady_clock::time_point> failures;
  // PC windows opened on a pairing address: its pid. Main window: none.
  std::optional<std::string> pid;
  // Main window: the service's web app is loaded (not a local page). PC windows: always true.
  bool on_service_page = true;
  // The address the last finished load brought; none before the first, and while an error page
  // shows. What the page is, as opposed to what the web view's address bar would say.
  std::optional<std::string> loaded_page;
  // When the page was last reported unresponsive, while that lasts; none once it answers again.
  std::optional<std::chrono::steady_clock::time_point> last_busy;
  // When the page of the present unresponsive spell was reloaded; none when that spell gave up.
  std::optional<std::chrono::steady_clock::time_point> busy_reloaded;
  // Until when the web view may take to be ready; none once it is.
  std::optional<std::chrono::steady_clock::time_point> setup_deadline;

  WindowId id() const { return window ? window->id() : WindowId{0}; }
};

}  // namespace kestal
