/*
 * Assembles the web view that goes into a native window and ties it to the event queue. The
 * settings function takes over the window kind's handlers and adds callbacks that turn new-window
 * requests, titles, loads and a failed build into posted events. The build function hands those
 * settings to the shared context, adds the process-failure watch and returns a record that owns
 * both window and view, or the error.
 */
#include "web/standard_web_view.h"

#include <string>
#include <utility>

#include "web/address_routing.h"
#include "web/page_load.h"
#include "web/page_scripts.h"

namespace kestal {

WebViewSettings standard_web_view_settings(WindowId window, const EventProxy& proxy, Rgba ground,
                                           std::string_view web_app_host, WindowKindHandlers kind) {
  WebViewSettings settings;
  settings.init_script = std::string(window_open_script());
  settings.background = ground;
  settings.navigation_filter = std::move(kind.navigation_filter);
  settings.page_message = std::move(kind.page_message);
  settings.may_read_clipboard = std::move(kind.own_page);
  // Keeps its own string of the host, because the callback runs long after the caller's view may
  // have ended. A decision without a route posts nothing.
  settings.new_window = [proxy, host = std::string(web_app_host)](std::string_view address) {
    const auto decision = decide_new_window(address, host);
    if (decision.route) std::visit([&](const auto& open) { proxy.post(open); }, *decision.route);
  };
  settings.title_changed = [proxy, window](std::string_view title) {
    proxy.post(event::TitleChanged{window, std::string(title)});
  };
  settings.load_finished = [proxy, window](const LoadFinished& load) {
    switch (load_outcome(load)) {
      case LoadOutcome::Loaded:
        proxy.post(event::PageLoaded{window, load.address});
        return;
      case LoadOutcome::ErrorPage:
        // An error page is posted without an address, so it can't be taken for the page it failed
        // to load.
        proxy.post(event::PageLoaded{window, std::nullopt});
        return;
      case LoadOutcome::Cancelled:
        return;
    }
  };
  // The window is already in the state; the loop drops it and runs its fallback.
  settings.build_failed = [proxy, window](const WebViewError& error) {
    proxy.post(WebViewBuildFailed{window, error.message});
  };
  return settings;
}

std::string web_view_not_ready(std::chrono::seconds limit) {
  return "the web view wasn't ready within " + std::to_string(limit.count()) + " seconds";
}

std::variant<WebWindow, WebViewError> build_web_window(WebContext& context, std::unique_ptr<NativeWindow> window,
                                                       WebContent content, const EventProxy& proxy, AppLog& log,
                                                       Rgba ground, std::string_view web_app_host,
                                                       WindowKindHandlers kind,
                                                       std::chrono::steady_clock::time_point ready_by) {
  // Read before the window is moved into the record below, which leaves the pointer null.
  const WindowId id = window->id();
  auto built = context.build(id, standard_web_view_settings(id, proxy, ground, web_app_host, std::move(kind)),
                             std::move(content));
  if (auto* error = std::get_if<WebViewError>(&built)) return *error;
  auto view = std::move(std::get<std::unique_ptr<WebView>>(built));
  // The error callback holds the log by reference, so the log must outlive the view.
  view->watch_process_failures(
      [proxy, id](std::uint32_t failure) { proxy.post(event::WebViewProcessFailed{id, failure}); },
      [&log](const WebViewError& error) { log.write(std::string(cannot_watch_web_view) + error.message); });
  WebWindow record;
  record.window = std::move(window);
  record.webview = std::move(view);
  if (record.webview->being_set_up()) record.setup_deadline = ready_by;
  return record;
}

}  // namespace kestal
