// Times programs from CreateProcess until their main thread first waits, told by a named event
// that each sets just before its first wait, in alternating rounds; then the private memory of
// each once it has sat idle for a while. Prints the medians and the ratio to the baseline.
//   kestal_bench_start.exe ROUNDS PROGRAM BASELINE [BASELINE-NAME]
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plain_tray_icon.h"
#include "sys/unique_handle.h"

namespace {

using kestal::bench::plain_tray_icon;
using kestal::win::UniqueHandle;
using kestal::win::UniqueWindow;

constexpr DWORD patience_ms = 30000;
// Long enough for the tray icon to be up and the start-up threads to have settled.
constexpr auto settle = std::chrono::seconds(3);
constexpr int memory_rounds = 3;

struct Started {
  double ms = 0;
  UniqueHandle process;
};

// Starts the program and waits for its signal; none when it ended or never signalled.
std::optional<Started> start(const std::wstring& command) {
  static unsigned counter = 0;
  const std::wstring name =
      L"Local\\KestalBenchFirstWait." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
  const UniqueHandle signal(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  if (!signal || !::SetEnvironmentVariableW(L"KESTAL_BENCH_FIRST_WAIT_EVENT", name.c_str())) return std::nullopt;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = command;
  const auto begin = std::chrono::steady_clock::now();
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return std::nullopt;
  }
  Started started{0, UniqueHandle(info.hProcess)};
  const UniqueHandle thread(info.hThread);
  const HANDLE waits[] = {signal.get(), started.process.get()};
  const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, patience_ms);
  started.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (woke != WAIT_OBJECT_0) {
    ::TerminateProcess(started.process.get(), 1);
    return std::nullopt;
  }
  return started;
}

void stop(const Started& started) {
  ::TerminateProcess(started.process.get(), 0);
  ::WaitForSingleObject(started.process.get(), 10000);
}

std::optional<double> start_ms(const std::wstring& command, bool /*is_app*/) {
  auto started = start(command);
  if (!started) return std::nullopt;
  stop(*started);
  return started->ms;
}

// How many threads the process has. Wine gives each thread about 1 MB of private memory of its
// own, whatever its stack size, where Windows commits only the stack's used pages.
double thread_count(HANDLE process) {
  const DWORD id = ::GetProcessId(process);
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  double count = 0;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == id) ++count;
  }
  return count;
}

std::vector<double> idle_threads[2];  // the app's, the baseline's: counted beside each memory sample

// The private memory (PrivateUsage, the commit charge) of the program once idle, in bytes.
std::optional<double> idle_private_bytes(const std::wstring& program, bool is_app) {
  auto started = start(program);
  if (!started) return std::nullopt;
  std::this_thread::sleep_for(settle);
  idle_threads[is_app ? 0 : 1].push_back(thread_count(started->process.get()));
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  const bool read = ::GetProcessMemoryInfo(started->process.get(),
                                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  stop(*started);
  if (!read) return std::nullopt;
  // Windows gives the same commit charge in both fields; Wine fills only PagefileUsage.
  return static_cast<double>(counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage);
}

// A tray icon of the benchmark's own for as long as it runs. Every program it ends leaves an icon
// behind, which Wine's tray then takes away; were it the last, the tray's window would be hidden,
// and with no window manager on the display Wine waits two seconds for the hiding to be answered,
// during which every program that starts waits too.
class StandingTrayIcon {
 public:
  StandingTrayIcon()
      : window_(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)),
        icon_(plain_tray_icon(window_.get(), L"Start benchmark")),
        added_(window_ && ::Shell_NotifyIconW(NIM_ADD, &icon_)) {}
  ~StandingTrayIcon() {
    if (added_) ::Shell_NotifyIconW(NIM_DELETE, &icon_);
  }
  StandingTrayIcon(const StandingTrayIcon&) = delete;
  StandingTrayIcon& operator=(const StandingTrayIcon&) = delete;

 private:
  UniqueWindow window_;
  NOTIFYICONDATAW icon_;
  bool added_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs measure on both programs in alternating order, so that slow phases of the machine do
// not land on one side only; false when a run failed.
template <class Measure>
bool alternate(int rounds, const std::wstring& app, const std::wstring& base, Measure measure,
               std::vector<double>& app_values, std::vector<double>& base_values) {
  for (int k = 0; k < rounds; ++k) {
    const bool app_first = k % 2 == 1;
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_app = (turn == 0) == app_first;
      const auto value = measure(is_app ? app : base, is_app);
      if (!value) {
        std::fwprintf(stderr, L"%ls never signalled its first wait\n", (is_app ? app : base).c_str());
        return false;
      }
      (is_app ? app_values : base_values).push_back(*value);
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: kestal_bench_start ROUNDS PROGRAM BASELINE [BASELINE-NAME]\n");
    return 2;
  }
  const int rounds = std::max(1, _wtoi(argv[1]));
  // The app starts as it does at sign-in, with the tray alone: a normal start also opens the
  // main window and its browser, which is not what this compares.
  const std::wstring app = L"\"" + std::wstring(argv[2]) + L"\" --background";
  const std::wstring base = L"\"" + std::wstring(argv[3]) + L"\"";
  std::string base_name = "minimal Win32 program";
  if (argc == 5) base_name.assign(argv[4], argv[4] + std::wcslen(argv[4]));  // ASCII names only
  const StandingTrayIcon standing_icon;
  std::vector<double> app_ms, base_ms, app_bytes, base_bytes;
  if (!alternate(rounds, app, base, start_ms, app_ms, base_ms)) return 1;
  if (!alternate(memory_rounds, app, base, idle_private_bytes, app_bytes, base_bytes)) return 1;
  const double mb = 1e6;
  // Each round's two runs share the machine's mood of the moment, so the ratio is taken per
  // round; the ratio of the two medians is printed beside it.
  std::vector<double> round_ratios;
  for (std::size_t k = 0; k < app_ms.size(); ++k) round_ratios.push_back(app_ms[k] / base_ms[k]);
  std::printf("start until the loop first waits: kestal-app %.1f ms, %s %.1f ms, ratio %.2f "
              "(median of the ratios of %d alternating rounds; goal 1.3 or less; ratio of the medians %.2f)\n",
              median(app_ms), base_name.c_str(), median(base_ms), median(round_ratios), rounds,
              median(app_ms) / median(base_ms));
  std::printf("private memory idle, %lld s after the first wait: kestal-app %.2f MB, %s %.2f MB, "
              "%.2f MB more (median of %d; goal 6 MB more or less)\n",
              static_cast<long long>(settle.count()), median(app_bytes) / mb, base_name.c_str(),
              median(base_bytes) / mb, (median(app_bytes) - median(base_bytes)) / mb, memory_rounds);
  std::printf("threads at that moment: kestal-app %.0f, %s %.0f (under Wine each thread holds "
              "about 1 MB of that memory)\n",
              median(idle_threads[0]), base_name.c_str(), median(idle_threads[1]));
  return 0;
}
