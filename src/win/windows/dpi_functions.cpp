#include "windows/dpi_functions.h"

#include "sys/module_function.h"
#include "sys/unique_handle.h"

namespace kestal::win {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int effective_dpi = 0;  // MDT_EFFECTIVE_DPI

template <class Fn>
Fn user32_function(const char* name) {
  return module_function<Fn>(::GetModuleHandleW(L"user32.dll"), name);
}

GetDpiForMonitorFn get_dpi_for_monitor() {
  // Loaded once from the system folder only, and kept for the life of the process.
  static const UniqueModule shcore(::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  return module_function<GetDpiForMonitorFn>(shcore.get(), "GetDpiForMonitor");
}

std::uint32_t system_dpi() {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return 96;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<std::uint32_t>(dpi) : 96;
}

}  // namespace

std::uint32_t window_dpi(HWND window) {
  static const auto get_dpi_for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi_for_window) {
    if (const UINT dpi = get_dpi_for_window(window)) return dpi;
  }
  return system_dpi();
}

std::uint32_t monitor_dpi(HMONITOR monitor) {
  static const auto get_dpi = get_dpi_for_monitor();
  if (!get_dpi || !monitor) return 0;
  UINT x = 0;
  UINT y = 0;
  if (FAILED(get_dpi(monitor, effective_dpi, &x, &y))) return 0;
  return x;
}

bool outer_rect_for_dpi(RECT& rect, DWORD style, DWORD ex_style, std::uint32_t dpi) {
  static const auto adjust = user32_function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust) return adjust(&rect, style, FALSE, ex_style, dpi) != FALSE;
  return ::AdjustWindowRectEx(&rect, style, FALSE, ex_style) != FALSE;
}

int system_metric_for_dpi(int metric, std::uint32_t dpi) {
  static const auto for_dpi = user32_function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  if (for_dpi && dpi != 0) return for_dpi(metric, dpi);
  return ::GetSystemMetrics(metric);
}

int icon_size_for_dpi(int metric, int fallback, std::uint32_t dpi) {
  const int n = system_metric_for_dpi(metric, dpi);
  return n < 1 ? fallback : n;
}

}  // namespace kestal::win
