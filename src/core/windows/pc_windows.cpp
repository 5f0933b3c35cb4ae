/*
 * Creates, finds, changes and closes the windows that show a PC's page. Opening first looks for a
 * window with the same pid, then builds a native window and its web view, and falls back to the
 * browser when either fails. Page callbacks run later and only post events carrying the window's
 * id; the functions that take an id look the window up again and do nothing when it has gone.
 * Removing a window tells the key capture first and erases the record last.
 */
#include "windows/pc_windows.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "web/standard_web_view.h"
#include "windows/page_messages.h"
#include "windows/place_store.h"

namespace kestal {
namespace {

constexpr double default_width_share = 0.9;
constexpr double default_height_share = 0.85;
constexpr double max_default_width = 1280;
constexpr double max_default_height = 800;

// The handlers outlive this call, so they capture the proxy, hosts and id by value and never the
// scope itself. The hosts are those known when the window is made.
WindowKindHandlers pc_handlers(const WindowScope& w, WindowId id) {
  WindowKindHandlers kind;
  kind.navigation_filter = [proxy = w.state.proxy, hosts = w.hosts()](std::string_view address) {
    auto outcome = pc_navigation_filter(address, hosts);
    // A navigation may also open something elsewhere; that is posted to the queue, while the
    // decision goes straight back to the web view.
    if (outcome.also) std::visit([&](auto& open) { proxy.post(std::move(open)); }, *outcome.also);
    return outcome.decision;
  };
  kind.page_message = [proxy = w.state.proxy, id, host = w.shared.constants.web_app_host](std::string_view text) {
    std::visit(
        [&](const auto& message) {
          using Message = std::decay_t<decltype(message)>;
          if constexpr (std::is_same_v<Message, page_message::Keys>) {
            // The id tells the event loop which window's page asked, as the page's text doesn't
            // name it.
            proxy.post(event::KeysRequested{id, message.on});
          } else if constexpr (std::is_same_v<Message, page_message::Open>) {
            post_route(proxy, message.address, host);
          }
        },
        read_pc_page_message(text));
  };
  kind.own_page = [hosts = w.hosts()](std::string_view address) { return is_pc_page_address(address, hosts); };
  return kind;
}

WindowAttributes pc_window_attributes(WindowScope& w, const std::optional<std::string>& pid,
                                      const std::optional<WindowPlace>& at, Rgba ground) {
  const LogicalSize size = default_pc_size(w.ports.desktop.primary_monitor());
  WindowAttributes attributes;
  attributes.background = ground;
  attributes.title = std::string(pc_window_text::title);
  attributes.inner_width = size.width;
  attributes.inner_height = size.height;
  attributes.min_inner_width = min_place_width;
  attributes.min_inner_height = min_place_height;
  const auto monitors = w.ports.desktop.monitors();
  std::optional<WindowPlace> place;
  // A requested place that fits no current monitor, say after a screen was unplugged, is dropped
  // and the stored places are tried instead.
  if (at && place_fits(*at, monitors)) {
    place = at;
  } else {
    place = w.ports.places.choose_pc_place(pid ? std::optional<std::string_view>(*pid) : std::nullopt,
                                           w.state.pc_windows.size(), monitors);
  }
  // Without any place the default size set above stands and the position is left open.
  if (place) apply_place(attributes, *place);
  return attributes;
}

}  // namespace

LogicalSize default_pc_size(const PrimaryMonitor& primary) {
  // A scale of zero or less would break the division, so it counts as 1.
  const double scale = primary.scale > 0 ? primary.scale : 1;
  // The minimum is applied last and wins on a tiny screen. A 1920 x 1080 screen at scale 1.5 is
  // 1280 x 720 logical and gives 1152 x 612 before the minimum; at scale 1 both caps apply, giving
  // 1280 x 800.
  const double width = std::max(std::min(primary.width / scale * default_width_share, max_default_width), min_place_width);
  const double height =
      std::max(std::min(primary.height / scale * default_height_share, max_default_height), min_place_height);
  return {width, height};
}

std::variant<WebWindow, std::string> create_pc_window(WindowScope& w, std::string_view address,
                                                      std::optional<WindowPlace> at) {
  auto pid = pairing_pid(address, w.shared.constants.web_app_host);
  // The window shows the theme's ground until its page paints, so a dark window never flashes white.
  const Rgba ground = w.ports.theme.web_view_ground();
  auto made = w.ports.desktop.create_window(pc_window_attributes(w, pid, at, ground));
  if (auto* error = std::get_if<WindowError>(&made)) return error->message;
  // Returning here also destroys the native window just made, which is still owned by the local
  // variable.
  if (!w.state.web_context) return std::string("no web view context");
  auto native = std::move(std::get<std::unique_ptr<NativeWindow>>(made));
  // Taken before the move below empties the pointer; the handlers and the full-screen callback
  // need it.
  const WindowId id = native->id();
  auto built = build_web_window(*w.state.web_context, std::move(native), WebAddress{std::string(address)},
                                w.state.proxy, w.shared.log, ground,
                                w.shared.constants.web_app_host, pc_handlers(w, id),
                                w.shared.clock.now() + w.shared.constants.web_view_setup_limit);
  if (auto* error = std::get_if<WebViewError>(&built)) return error->message;
  auto window = std::move(std::get<WebWindow>(built));
  // Entering and leaving full screen both arrive here, as true and false. A window that can't be
  // watched still opens, with a log line. The log is held by reference and must outlive the web
  // view.
  window.webview->watch_full_screen_element(
      [proxy = w.state.proxy, id](bool has_element) { proxy.post(event::FullScreenRequested{id, has_element}); },
      [&log = w.shared.log](const WebViewError& error) {
        log.write(std::string(pc_window_text::no_full_screen) + error.message);
      });
  // Kept so that the page can still be opened in the browser if the web view fails later.
  window.url = std::string(address);
  window.pid = std::move(pid);
  // Set from the start, as no local page comes first. For a reach-only main window this keeps
  // main_window_service_running from loading another page over it.
  window.on_service_page = true;
  return window;
}

void open_pc_window(WindowScope& w, std::string_view address) {
  // An address without a pid can't be matched to a window, so it opens a new one each time. The
  // search covers the PC window list only, not a reach-only main window.
  if (const auto pid = pairing_pid(address, w.shared.constants.web_app_host)) {
    const auto open = std::ranges::find_if(w.state.pc_windows, [&](const WebWindow& window) { return window.pid == pid; });
    if (open != w.state.pc_windows.end()) {
      open->window->show_and_raise();
      return;
    }
  }
  auto made = create_pc_window(w, address);
  if (auto* error = std::get_if<std::string>(&made)) {
    w.shared.log.write(with_error(pc_window_text::no_window, *error));
    w.shared.shell.open_in_browser(address);
    return;
  }
  w.state.pc_windows.push_back(std::move(std::get<WebWindow>(made)));
}

void pc_window_build_failed(WindowScope& w, WindowId id, std::string_view error, std::string_view rebuilt_line) {
  auto& windows = w.state.pc_windows;
  const auto window = std::ranges::find_if(windows, [&](const WebWindow& open) { return open.id() == id; });
  if (window == windows.end()) return;
  // Copied, because the erase below destroys the record that holds it.
  const std::string url = window->url;
  // Only a rebuilt window has failures before its web view was ready: they came with it.
  const bool rebuilt = !window->failures.empty();
  w.ports.keys.window_closed(id);
  windows.erase(window);
  w.shared.log.write(with_error(rebuilt ? rebuilt_line : pc_window_text::no_window, error));
  w.shared.shell.open_in_browser(url);
}

void window_keys_requested(WindowScope& w, WindowId id, bool on) {
  const WebWindow* window = find_window(w.state, id);
  if (!window) return;
  // The focus is reported before the request, so the key capture already knows that this window is
  // in front when it is asked to start.
  if (on && window->window->has_focus()) w.ports.keys.window_focus_changed(id, true);
  w.ports.keys.keys_requested(id, on);
}

void run_window_script(WindowScope& w, WindowId id, std::string_view script) {
  // The request came through the queue, so the window may have closed by now; the script is then
  // dropped.
  if (WebWindow* window = find_window(w.state, id)) (void)window->webview->run_script(script);
}

void set_full_screen(WindowScope& w, WindowId id, bool on) {
  WebWindow* window = find_window(w.state, id);
  // Does nothing when the window is already in the wanted state, so repeated requests are
  // harmless.
  if (!window || window->window->geometry().full_screen == on) return;
  window->window->set_full_screen(on);
}

bool close_pc_window(WindowScope& w, WindowId id) {
  auto& windows = w.state.pc_windows;
  const auto window = std::ranges::find_if(windows, [&](const WebWindow& open) { return open.id() == id; });
  // False means that the id isn't in this list, as with the main window's.
  if (window == windows.end()) return false;
  w.ports.keys.window_closed(id);
  // The geometry is read from the live window, so this must come before the erase. A window
  // without a pid passes an empty key.
  w.ports.places.save_pc_place(window->pid ? std::optional<std::string_view>(*window->pid) : std::nullopt,
                               window->window->geometry(), true);
  windows.erase(window);
  return true;
}

}  // namespace kestal
