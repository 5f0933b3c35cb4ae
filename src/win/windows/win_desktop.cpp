#include "windows/win_desktop.h"

#include <windows.h>

#include <utility>

#include "windows/dpi_functions.h"
#include "windows/monitor_list.h"
#include "windows/pixel_scale.h"
#include "windows/win_window.h"

namespace kestal::win {
namespace {

MonitorRect rect_of(const RECT& area) {
  return MonitorRect{area.left, area.top, static_cast<std::uint32_t>(area.right - area.left),
                     static_cast<std::uint32_t>(area.bottom - area.top)};
}

}  // namespace

MadeWindow WinDesktop::create_window(const WindowAttributes& attributes) {
  auto made = WinWindow::create(attributes, queue_);
  if (auto* error = std::get_if<WindowError>(&made)) return std::move(*error);
  return std::unique_ptr<NativeWindow>(std::move(std::get<std::unique_ptr<WinWindow>>(made)));
}

std::vector<MonitorRect> WinDesktop::monitors() { return list_monitors(); }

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
