// Ends a program's session the way Windows does, for the tests: to every top-level window of the
// processes whose program file has the given name, WM_QUERYENDSESSION and then WM_ENDSESSION
// (each sent with SendMessageTimeout, 5 s), with ENDSESSION_CLOSEAPP as an installer's Restart
// Manager sends them or ENDSESSION_LOGOFF as a sign-out does; or WM_CLOSE posted to each, as
// `taskkill /im` without /f does. Prints how many windows it reached and how many answered;
// exits with 0 when every window that still existed answered, 1 when one did not, 2 when the
// program had no window.
//   kestal_session_end_probe.exe PROGRAM-NAME closeapp|logoff|close
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "program_windows.h"

namespace {

constexpr UINT answer_limit_ms = 5000;


// Sends the message to every window; how many of those still there did not answer.
int send_to_all(const std::vector<HWND>& windows, UINT message, WPARAM wparam, LPARAM lparam, const char* what) {
  int silent = 0;
  for (HWND window : windows) {
    DWORD_PTR result = 0;
    const bool answered = ::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, answer_limit_ms, &result) != 0;
    if (!answered && ::IsWindow(window)) ++silent;
    if (message == WM_QUERYENDSESSION && answered && result == FALSE) {
      std::printf("a window refused the session's end\n");
      ++silent;
    }
  }
  std::printf("%s: %zu windows, %d without an answer\n", what, windows.size(), silent);
  std::fflush(stdout);
  return silent;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestal_session_end_probe PROGRAM-NAME closeapp|logoff|close\n");
    return 2;
  }
  const std::vector<HWND> windows = kestal::probe::windows_of_program(argv[1]);
  if (windows.empty()) {
    std::printf("no window of the program\n");
    return 2;
  }
  const std::wstring how = argv[2];
  if (how == L"close") {
    for (HWND window : windows) ::PostMessageW(window, WM_CLOSE, 0, 0);
    std::printf("close: %zu windows\n", windows.size());
    return 0;
  }
  const LPARAM reason = how == L"closeapp" ? ENDSESSION_CLOSEAPP : static_cast<LPARAM>(ENDSESSION_LOGOFF);
  int silent = send_to_all(windows, WM_QUERYENDSESSION, 0, reason, "asked");
  silent += send_to_all(windows, WM_ENDSESSION, TRUE, reason, "told");
  return silent == 0 ? 0 : 1;
}
