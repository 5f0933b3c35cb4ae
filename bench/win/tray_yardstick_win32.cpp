// A second yardstick for start-up time and memory: the minimal program plus what the app must do
// on the platform before its first wait, and nothing of its own. It imports the same system
// libraries under the same manifest and shows one tray icon. COM and Common Controls wait, as in
// the app, until a web view or a shell verb needs them. Its window is a hidden top-level one, the
// kind the app's loop and tray need to hear the session's end and the taskbar's return. The app
// against this one measures the app's own start-up work.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include "first_wait_signal.h"
#include "plain_tray_icon.h"

namespace {

// Referenced so that the libraries are imported and loaded as the app's are; never called.
void import_the_apps_libraries() {
  WSADATA sockets;
  ::WSAStartup(MAKEWORD(2, 2), &sockets);
  ::ShellExecuteW(nullptr, nullptr, nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  HKEY key = nullptr;
  ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  if (command_line && command_line[0] == L'!') import_the_apps_libraries();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = ::DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"TrayYardstickWin32";
  ::RegisterClassExW(&cls);
  const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, cls.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, instance, nullptr);
  NOTIFYICONDATAW icon = kestal::bench::plain_tray_icon(window, L"Yardstick");
  ::Shell_NotifyIconW(NIM_ADD, &icon);
  kestal::bench::signal_first_wait();
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  ::Shell_NotifyIconW(NIM_DELETE, &icon);
  return 0;
}
