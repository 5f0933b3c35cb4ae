// Plays Windows' part when a person comes back to a window: Windows gives the window the keyboard
// focus, and the window hears WM_SETFOCUS. Wine on a display without a window manager sends
// nothing when the test hands a window the X focus, so the probe sends it.
//   kestal_focus_probe.exe WINDOW-TITLE
// Exit codes: 0 sent and answered, 2 no window of that title, 3 the window did not answer.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 1;
  const HWND window = ::FindWindowW(nullptr, argv[1]);
  if (!window) return 2;
  DWORD_PTR result = 0;
  // Long enough for a busy loop; a window that never answers is a failure of its own.
  if (!::SendMessageTimeoutW(window, WM_SETFOCUS, 0, 0, SMTO_ABORTIFHUNG, 10000, &result)) return 3;
  return 0;
}
