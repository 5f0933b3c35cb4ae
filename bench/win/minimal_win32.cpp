// The yardstick for start-up time and memory: a window class, a hidden window and a message
// loop, telling the start benchmark when it first waits as the benchmark build of the app does.
#include <windows.h>

#include "first_wait_signal.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = ::DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"MinimalWin32";
  ::RegisterClassExW(&cls);
  ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  kestal::bench::signal_first_wait();
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}
