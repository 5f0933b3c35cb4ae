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
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a loop that waits on a request of its own answers before the probe gives up.
constexpr UINT answer_limit_ms = 10000;

struct Search {
  std::wstring name;
  std::map<DWORD, bool> program_of;  // process id -> runs the program
  std::vector<HWND> windows;
};

bool runs_program(DWORD pid, const std::wstring& name) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  wchar_t path[MAX_PATH * 2];
  DWORD size = static_cast<DWORD>(std::size(path));
  const bool read = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
  ::CloseHandle(process);
  if (!read) return false;
  const std::wstring full(path, size);
  const auto slash = full.find_last_of(L"\\/");
  const std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
  return _wcsicmp(file.c_str(), name.c_str()) == 0;
}

BOOL CALLBACK each_window(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  auto known = search.program_of.find(pid);
  if (known == search.program_of.end()) known = search.program_of.emplace(pid, runs_program(pid, search.name)).first;
  if (known->second) search.windows.push_back(window);
  return TRUE;
}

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
    Search search{name, {}, {}};
    ::EnumWindows(each_window, reinterpret_cast<LPARAM>(&search));
    double longest = 0;
    int answered = 0;
    for (HWND window : search.windows) {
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
