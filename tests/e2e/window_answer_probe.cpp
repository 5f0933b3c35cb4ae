// Looks for hung windows the way Windows does: sends WM_NULL with SendMessageTimeout to every
// top-level window of the processes whose program file has the given name, round after round,
// and prints one line per round that found any: the time since the probe started and the
// longest answer of the round, in milliseconds, and how many windows answered.
//   kestal_window_answer_probe.exe PROGRAM-NAME SECONDS [PAUSE-MS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "program_windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a loop that waits on a request of its own answers before the probe gives up.
constexpr UINT answer_limit_ms = 10000;


}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestal_window_answer_probe PROGRAM-NAME SECONDS [PAUSE-MS]\n");
    return 2;
  }
  const std::wstring name = argv[1];
  const auto seconds = std::chrono::seconds(_wtoi(argv[2]));
  const auto pause = std::chrono::milliseconds(argc > 3 ? _wtoi(argv[3]) : 50);
  const auto start = Clock::now();
  std::printf("probe started\n");
  std::fflush(stdout);
  while (Clock::now() - start < seconds) {
    const std::vector<HWND> windows = kestal::probe::windows_of_program(name);
    double longest = 0;
    int answered = 0;
    for (HWND window : windows) {
      DWORD_PTR result = 0;
      const auto asked = Clock::now();
      const bool answer = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, answer_limit_ms, &result) != 0;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
      // A window destroyed meanwhile fails at once; one that never answered took the whole limit.
      if (answer || ms >= answer_limit_ms) {
        longest = std::max(longest, ms);
        ++answered;
      }
    }
    if (answered > 0) {
      const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::printf("%.0f %.1f %d\n", at, longest, answered);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(pause);
  }
  return 0;
}
