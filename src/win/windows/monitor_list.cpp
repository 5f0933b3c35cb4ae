#include "windows/monitor_list.h"

#include <exception>
#include <utility>

#include "windows/dpi_functions.h"
#include "windows/frame_border.h"
#include "windows/win_window.h"

namespace kestal::win {
namespace {

struct Listing {
  std::vector<MonitorRect> monitors;
  std::exception_ptr error;  // thrown again once the system's enumeration has returned
};

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  auto& listing = *reinterpret_cast<Listing*>(out);
  try {
    if (const auto rect = monitor_rect(monitor)) listing.monitors.push_back(*rect);
    return TRUE;
  } catch (...) {
    listing.error = std::current_exception();
    return FALSE;
  }
}

}  // namespace

std::optional<MonitorRect> monitor_rect(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& area = info.rcMonitor;
  return MonitorRect{area.left, area.top, static_cast<std::uint32_t>(area.right - area.left),
                     static_cast<std::uint32_t>(area.bottom - area.top),
                     invisible_frame_border(window_style, window_ex_style, monitor_dpi(monitor))};
}

std::vector<MonitorRect> list_monitors() {
  Listing listing;
  ::EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&listing));
  if (listing.error) std::rethrow_exception(listing.error);
  return std::move(listing.monitors);
}

}  // namespace kestal::win
