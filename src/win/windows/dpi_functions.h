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

}  // namespace kestal::win
