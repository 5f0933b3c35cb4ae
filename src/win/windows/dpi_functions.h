#pragma once
#include <windows.h>

#include <cstdint>

namespace kestal::win {

// The per-monitor DPI functions, found at run time because older systems lack some of them;
// each falls back to the system-wide DPI when its function is missing.

// The DPI of the monitor the window is on.
std::uint32_t window_dpi(HWND window);
// The effective DPI of a monitor; 0 when it cannot be read.
std::uint32_t monitor_dpi(HMONITOR monitor);
// Grows a client rectangle to the outer rectangle of a window with these styles at this DPI.
bool outer_rect_for_dpi(RECT& rect, DWORD style, DWORD ex_style, std::uint32_t dpi);
// A system metric at this DPI. Without GetSystemMetricsForDpi it is GetSystemMetrics, which
// answers for the scale at sign-in.
int system_metric_for_dpi(int metric, std::uint32_t dpi);
// The size of an icon of this metric (SM_CXSMICON, SM_CXICON) at this DPI; the fallback when
// the system reports less than 1.
int icon_size_for_dpi(int metric, int fallback, std::uint32_t dpi);

}  // namespace kestal::win
