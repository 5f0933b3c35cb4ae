#pragma once
#include <windows.h>

namespace kestal::win {

// The desktop window manager's attribute numbers for a dark title bar: Windows 11 and Windows
// 10 from 20H1 know it as 20; earlier Windows 10 builds took 19 for the same.
inline constexpr DWORD dark_mode_attribute = 20;
inline constexpr DWORD early_dark_mode_attribute = 19;

// Asks for a dark title bar over a window that is not shown yet, so that its first frame is
// drawn dark. A system that refuses both attributes keeps the light caption, which is no error.
void ask_for_dark_title_bar(HWND window);

// DwmSetWindowAttribute's shape. The program's own is dwmapi's, found when the first window is
// made, so that a start with the tray alone never loads dwmapi; a test build may record the
// calls instead (null puts dwmapi's back).
using WindowAttributeSetter = HRESULT (*)(HWND window, DWORD attribute, const void* value, DWORD size);
void set_window_attribute_setter(WindowAttributeSetter setter);

}  // namespace kestal::win
