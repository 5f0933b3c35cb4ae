// The tray icon the benchmark's own programs show: the system's application icon and a tip,
// with no messages back.
#pragma once

#include <windows.h>

#include <shellapi.h>

namespace kestal::bench {

inline NOTIFYICONDATAW plain_tray_icon(HWND window, const wchar_t* tip) {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP;
  icon.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  ::lstrcpynW(icon.szTip, tip, ARRAYSIZE(icon.szTip));
  return icon;
}

}  // namespace kestal::bench
