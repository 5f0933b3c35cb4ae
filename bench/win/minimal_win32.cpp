// The yardstick for start-up time and memory: a window class, a hidden top-level window and a
// message loop, telling the start benchmark when it first waits as the benchmark build of the app
// does. The window is top-level, as a Win32 program's main window is: under Wine a thread's first
// top-level window opens its own display connection, some 20 ms that Windows does not spend, and
// with a message-only window here that cost would count against the app alone.
#include <windows.h>

#include "first_wait_signal.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = ::DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"MinimalWin32";
  ::RegisterClassExW(&cls);
  ::CreateWindowExW(WS_EX_TOOLWINDOW, cls.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                    nullptr);
  kestal::bench::signal_first_wait();
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}
