// Times programs from CreateProcess until their main thread first waits for messages
// (WaitForInputIdle), several rounds each, and prints the medians and their ratio.
//   kestal_bench_start.exe ROUNDS PROGRAM BASELINE
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double start_ms(const std::wstring& program) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"\"" + program + L"\"";
  const auto begin = std::chrono::steady_clock::now();
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return -1;
  const DWORD idle = ::WaitForInputIdle(info.hProcess, 30000);
  const auto end = std::chrono::steady_clock::now();
  ::TerminateProcess(info.hProcess, 0);
  ::WaitForSingleObject(info.hProcess, 10000);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  if (idle != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - begin).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestal_bench_start ROUNDS PROGRAM BASELINE\n");
    return 2;
  }
  const int rounds = std::max(1, _wtoi(argv[1]));
  std::vector<double> app, base;
  for (int k = 0; k < rounds; ++k) {
    // Alternating keeps slow phases of the machine from landing on one side only.
    base.push_back(start_ms(argv[3]));
    app.push_back(start_ms(argv[2]));
  }
  if (std::count(app.begin(), app.end(), -1.0) || std::count(base.begin(), base.end(), -1.0)) {
    std::fprintf(stderr, "a program never became idle\n");
    return 1;
  }
  std::printf("start until the loop waits: kestal-app %.1f ms, minimal Win32 program %.1f ms, ratio %.2f (median of %d)\n",
              median(app), median(base), median(app) / median(base), rounds);
  return 0;
}
