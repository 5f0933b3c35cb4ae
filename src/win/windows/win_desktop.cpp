#include "windows/win_desktop.h"

#include <windows.h>

#include <exception>
#include <utility>

#include "windows/dpi_functions.h"
#include "windows/pixel_scale.h"
#include "windows/win_window.h"

namespace kestal::win {
namespace {

MonitorRect rect_of(const RECT& area) {
  return MonitorRect{area.left, area.top, static_cast<std::uint32_t>(area.right - area.left),
                     static_cast<std::uint32_t>(area.bottom - area.top)};
}

struct Listing {
  std::vector<MonitorRect> monitors;
  std::exception_ptr error;  // thrown again once the system's enumeration has returned
};

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  auto& listing = *reinterpret_cast<Listing*>(out);
  try {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info)) listing.monitors.push_back(rect_of(info.rcMonitor));
    return TRUE;
  } catch (...) {
    listing.error = std::current_exception();
    return FALSE;
  }
}

}  // namespace

MadeWindow WinDesktop::create_window(const WindowAttributes& attributes) {
  auto made = WinWindow::create(attributes, queue_);
  if (auto* error = std::get_if<WindowError>(&made)) return std::move(*error);
  return std::unique_ptr<NativeWindow>(std::move(std::get<std::unique_ptr<WinWindow>>(made)));
}

std::vector<MonitorRect> WinDesktop::monitors() {
  Listing listing;
  ::EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&listing));
  if (listing.error) std::rethrow_exception(listing.error);
  return std::move(listing.monitors);
}

PrimaryMonitor WinDesktop::primary_monitor() {
  const HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  PrimaryMonitor primary;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && ::GetMonitorInfoW(monitor, &info)) {
    const MonitorRect area = rect_of(info.rcMonitor);
    primary.width = area.width;
    primary.height = area.height;
  }
  primary.scale = scale_of_dpi(monitor_dpi(monitor));
  return primary;
}

}  // namespace kestal::win
