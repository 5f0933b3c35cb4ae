/*
 * Helpers shared by the window code: finding a window by its handle, posting a page's address as
 * an event, and filling in log lines and window attributes.
 */
#include "windows/window_scope.h"

#include <variant>

namespace kestal {

std::string with_error(std::string_view line, std::string_view error) {
  std::string out(line);
  // Only the first "{e}" is replaced; a line without one stays as it is and the error is left out.
  if (const auto at = out.find("{e}"); at != std::string::npos) out.replace(at, 3, error);
  return out;
}

void post_route(const EventProxy& proxy, std::string_view address, std::string_view web_app_host) {
  // Nothing is posted when route_open gives no route.
  if (const auto route = route_open(address, web_app_host))
    std::visit([&](const auto& open) { proxy.post(open); }, *route);
}

WebWindow* find_window(AppState& state, WindowId id) {
  // The pointer leads into the state, so find the window again after windows are dropped or
  // rebuilt.
  if (state.main_window && state.main_window->id() == id) return &*state.main_window;
  for (auto& window : state.pc_windows)
    if (window.id() == id) return &window;
  return nullptr;
}

void apply_place(WindowAttributes& attributes, const WindowPlace& place) {
  attributes.inner_width = place.width;
  attributes.inner_height = place.height;
  attributes.outer_x = place.x;
  attributes.outer_y = place.y;
  attributes.maximized = place.maximized;
}

}  // namespace kestal
