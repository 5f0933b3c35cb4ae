#pragma once
#include <windows.h>

#include <shellapi.h>

namespace kestal::test {

// Whether the notification area knows the app's icon (id 1 of `tray_window`): changing nothing
// in it only works while it exists.
inline bool icon_exists(HWND tray_window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray_window;
  data.uID = 1;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

}  // namespace kestal::test
