// How long each key event of the desktop waits for the app's keyboard hook while the hook is in
// (a page captures keys), with the event-loop thread idle and while it makes each call that may
// block there: opening an address in the browser, a tray change while the notification area
// does not answer, a window place save, an app log line, "Open Kestal" while the local
// service holds the ticket request (with KESTAL_BENCH_HELD_PORT naming such a service, and
// KESTAL_LOCAL_KEY_FILE its key), and "Start Kestal" with a start script that ends at once. Keys are real X keys typed by
// xdotool into a window of this program, which plays the app's loop with the app's own
// keyboard and rim classes. Prints p50, p99 and max per key event and how long the calls took.
//   kestal_bench_hook_latency.exe [KEYS]
// A stand-in xdg-open on the path keeps Wine's browser hand-off from starting a real browser.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ground/event_queue.h"
#include "keys/desktop_switch_watch.h"
#include "keys/keyboard.h"
#include "keys/loop_key_events.h"
#include "keys/low_level_key_hook.h"
#include "support/stand_in_taskbar.h"
#include "sys/app_log.h"
#include "sys/unique_handle.h"
#include "tray/notify_icon.h"
#include "tray/win_shell.h"
#include "log/queued_log.h"
#include "core/web/fake_web_view.h"
#include "core/windows/window_fakes.h"
#include "ground/app_constants.h"
#include "ground/app_state.h"
#include "local/win_local_service.h"
#include "loop/main_loop.h"
#include "idle_ports.h"
#include "windows/place_store.h"
#include "windows/place_writes.h"

namespace {

using namespace std::chrono_literals;
using namespace kestal;
using namespace kestal::bench;
using win::UniqueHandle;
using win::UniqueWindowsHook;
using Clock = std::chrono::steady_clock;

double qpc_ms() {
  LARGE_INTEGER now, frequency;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The wait of each key event for the app's hook, seen by a hook on a thread that is always
// ready: installed after the app's, it is called first and reaches the app's through
// CallNextHookEx, which returns once the loop thread has run the app's hook procedure.
std::mutex samples_mutex;
std::vector<double> samples_ms;
std::atomic<bool> measuring{false};

LRESULT CALLBACK timing_procedure(int code, WPARAM wparam, LPARAM lparam) {
  const double start = qpc_ms();
  const LRESULT result = ::CallNextHookEx(nullptr, code, wparam, lparam);
  const double end = qpc_ms();
  if (code == HC_ACTION && measuring) {
    const std::lock_guard lock(samples_mutex);
    samples_ms.push_back(end - start);
  }
  return result;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The program in front, which the keys are typed into, on a thread of its own that is always
// ready, as any other program on the desktop: the keys then wait for the loop thread only
// where the app's hook makes them wait. The same thread later holds the timing hook.
class FrontThread {
 public:
  static constexpr UINT install_timing_hook = WM_APP + 1;

  FrontThread() {
    thread_ = std::thread([this] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = window_procedure;
      cls.hInstance = ::GetModuleHandleW(nullptr);
      cls.lpszClassName = L"Kestal.HookLatencyBench";
      ::RegisterClassExW(&cls);
      window_ = ::CreateWindowExW(0, cls.lpszClassName, L"KestalHookLatencyBench", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  100, 100, 400, 300, nullptr, nullptr, cls.hInstance, nullptr);
      ::SetForegroundWindow(window_);
      ::SetFocus(window_);
      thread_id_ = ::GetCurrentThreadId();
      ready_ = true;
      UniqueWindowsHook hook;
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == install_timing_hook) {
          hook.reset();
          hook.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, timing_procedure, ::GetModuleHandleW(nullptr), 0));
          hooked_ = hook ? 1 : -1;
          continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::DestroyWindow(window_);
    });
    while (!ready_) std::this_thread::sleep_for(1ms);
  }
  ~FrontThread() {
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  // After the app's hook, so that it is called first; again before each measure, since the
  // keyboard may have put its hook back in the meantime.
  bool hook_timing() {
    hooked_ = 0;
    ::PostThreadMessageW(thread_id_, install_timing_hook, 0, 0);
    while (hooked_ == 0) std::this_thread::sleep_for(1ms);
    return hooked_ > 0;
  }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<int> hooked_{0};
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
};

// Starts a Linux program through Wine's start, without waiting for it.
UniqueHandle start_unix(const std::wstring& command) {
  std::wstring line = L"start.exe /wait /unix " + command;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

double at(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

// The app's keyboard with its real hooks, capturing keys for a window in front, and the loop's
// part of handling the keyboard's events.
class Bench {
 public:
  bool start() {
    // With no window manager on the display, the X focus is given to the window by hand.
    UniqueHandle focus =
        start_unix(L"/usr/bin/xdotool search --onlyvisible --name KestalHookLatencyBench windowfocus --sync");
    if (focus) ::WaitForSingleObject(focus.get(), 10000);
    pump_for(300ms);
    hook_.attach(keyboard_);
    switches_.attach(keyboard_);
    keyboard_.start();
    const auto id = reinterpret_cast<WindowId>(front_.window());
    keyboard_.window_focus_changed(id, true);
    keyboard_.keys_requested(id, true);
    if (!hook_.native()) {
      std::fprintf(stderr, "the keyboard hook was refused\n");
      return false;
    }
    return true;
  }

  void pump_for(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
      ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      while (auto input = queue_->take()) {
        if (auto* ev = std::get_if<ApplicationEvent>(&*input); ev && std::holds_alternative<event::KeyTimersChanged>(*ev)) {
          keyboard_.run_key_timers();
        } else if (others) {
          others(std::move(*input));
        }
      }
      if (const auto due = keyboard_.next_key_deadline(); due && *due <= Clock::now()) keyboard_.run_key_timers();
    }
  }

  // Types the keys while the loop makes `call` again and again with a short pump in between,
  // as a loop does that handles events; then prints the figures.
  void run(const char* name, int keys, const std::function<void()>& call) {
    {
      const std::lock_guard lock(samples_mutex);
      samples_ms.clear();
    }
    if (!front_.hook_timing()) {
      std::printf("hook latency per key event, %s: the timing hook was refused\n", name);
      return;
    }
    const HHOOK app_hook = hook_.native();
    std::vector<double> call_ms;
    std::wstring typing = L"/usr/bin/xdotool key --delay 20";
    for (int k = 0; k < keys; ++k) typing += L" a";
    measuring = true;
    UniqueHandle typist = start_unix(typing);
    const auto give_up = Clock::now() + 120s;
    auto events = [] {
      const std::lock_guard lock(samples_mutex);
      return samples_ms.size();
    };
    std::optional<Clock::time_point> typed;
    // Wine hands the keys on a while after xdotool has sent them.
    while (Clock::now() < give_up && events() < static_cast<std::size_t>(2 * keys) &&
           !(typed && Clock::now() > *typed + 5s)) {
      if (call) {
        const double start = qpc_ms();
        call();
        call_ms.push_back(qpc_ms() - start);
      }
      pump_for(call ? 50ms : 20ms);
      if (!typed && (!typist || ::WaitForSingleObject(typist.get(), 0) == WAIT_OBJECT_0)) typed = Clock::now();
    }
    measuring = false;
    if (typist) ::WaitForSingleObject(typist.get(), 10000);
    std::vector<double> sorted;
    {
      const std::lock_guard lock(samples_mutex);
      sorted = samples_ms;
    }
    std::sort(sorted.begin(), sorted.end());
    std::sort(call_ms.begin(), call_ms.end());
    std::printf("hook latency per key event, %s: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu events)", name,
                at(sorted, 0.5), at(sorted, 0.99), sorted.empty() ? 0.0 : sorted.back(), sorted.size());
    if (!call_ms.empty()) {
      std::printf("; the call p50 %.2f ms, max %.2f ms (%zu calls)", at(call_ms, 0.5), call_ms.back(), call_ms.size());
    }
    // Its hook in front of the timing hook would take the key's wait out of the figures.
    if (hook_.native() != app_hook) std::printf(" (the keyboard put its hook back meanwhile)");
    std::printf("\n");
    std::fflush(stdout);
    settle();
  }

  std::shared_ptr<EventQueue> queue() const { return queue_; }
  // Where the loop's other inputs go while it pumps; dropped without.
  std::function<void(LoopInput)> others;

  // Lets the keys still on their way pass before the next measure begins.
  void settle() {
    std::size_t seen = 0;
    do {
      {
        const std::lock_guard lock(samples_mutex);
        seen = samples_ms.size();
      }
      measuring = true;
      pump_for(500ms);
      measuring = false;
    } while ([&] {
      const std::lock_guard lock(samples_mutex);
      return samples_ms.size() != seen;
    }());
  }

 private:
  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>(nullptr);
  LoopKeyEvents events_{EventProxy(queue_)};
  SteadyClock clock_;
  QuietLog log_;
  win::LowLevelKeyHook hook_;
  win::WinDesktopSwitchWatch switches_;
  Keyboard keyboard_{KeyboardPorts{clock_, events_, hook_, switches_, log_}};
  FrontThread front_;
};

// The one port of the main loop that "Open Kestal" touches only in passing.
class QuietDialogs final : public Dialogs {
 public:
  int message_box(std::optional<WindowId>, std::string_view, std::string_view, unsigned) override {
    return box_button::ok;
  }
};
// The main loop's own handler with the real local service client on a service at `port`. The
// windows and web views are stand-ins, so that the front window keeps the keyboard and only the
// loop's own waits are measured.
class RealLoop {
 public:
  RealLoop(Bench& bench, std::uint16_t port, PlaceStore& places)
      : bench_(bench), service_(port, EventProxy(bench.queue())),
        ports_{{log_, dialogs_, clock_, shell_, constants_}, {service_}, {task_dialogs_, signin_copy_},
               {desktop_, keys_, places, theme_}, {updater_, taskbar_}, {keys_}} {
    state.proxy = EventProxy(bench.queue());
    state.port = port;
    state.main_url = "http://localhost:" + std::to_string(port) + "/";
    state.web_context = std::make_shared<test::FakeWebContext>();
    bench.others = [this](LoopInput input) { handle(std::move(input)); };
  }
  ~RealLoop() { bench_.others = nullptr; }
  RealLoop(const RealLoop&) = delete;
  RealLoop& operator=(const RealLoop&) = delete;

  void handle(LoopInput input) {
    ControlFlow flow;
    handle_loop_input(std::move(input), state, flow, ports_);
  }

  AppState state;

 private:
  Bench& bench_;
  QuietLog log_;
  QuietDialogs dialogs_;
  SteadyClock clock_;
  NoShell shell_;
  const AppConstants constants_{"0.1.45", "app.kestal.example", "account.kestal.example", "https://kestal.example",
                                "https://download.kestal.example", "", "kestal-sums-v1 "};
  win::WinLocalService service_;
  NoTaskDialogs task_dialogs_;
  NoSigninCopy signin_copy_;
  test::FakeDesktop desktop_;
  NoKeys keys_;
  DarkTheme theme_;
  NoUpdater updater_;
  NoTaskbar taskbar_;
  AppPorts ports_;
};

// "Open Kestal" while the service holds the ticket request; each call closes the main window
// first, so that every choice makes one.
void open_kestal_while_a_ticket_is_held(Bench& bench, int keys, std::uint16_t port, PlaceStore& places) {
  RealLoop loop(bench, port, places);
  loop.state.service_running = ServiceState::Running;
  bench.run("\"Open Kestal\" while the service holds the ticket request", keys, [&] {
    if (loop.state.main_window) loop.handle(WindowEvent{loop.state.main_window->id(), WindowEvent::Kind::CloseRequested});
    loop.handle(event::MenuCommand{"open"});
  });
}

// "Start Kestal" with a start script beside this program that ends at once, as often as a start
// is not under way: each choice starts the script host, and the service's answer ends the start.
void start_kestal(Bench& bench, int keys, std::uint16_t port, PlaceStore& places) {
  wchar_t program[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring script(program, n);
  script = script.substr(0, script.find_last_of(L'\\') + 1) + L"kestal-start.vbs";
  {
    UniqueHandle file(::CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    const char text[] = "WScript.Quit 0\r\n";
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text, sizeof text - 1, &written, nullptr)) {
      std::printf("\"Start Kestal\": no start script could be written beside the program\n");
      return;
    }
  }
  {
    RealLoop loop(bench, port, places);
    loop.state.service_running = ServiceState::NotRunning;
    bench.run("\"Start Kestal\"", keys, [&] { loop.handle(event::MenuCommand{"start"}); });
    // The last start's answer, so that nothing is left on its way to the loop.
    for (int k = 0; k < 100 && loop.state.starting; ++k) bench.pump_for(100ms);
  }
  ::DeleteFileW(script.c_str());
}

std::wstring temp_folder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int keys = argc > 1 ? std::max(10, _wtoi(argv[1])) : 100;
  Bench bench;
  if (!bench.start()) return 1;

  bench.settle();
  bench.run("loop idle", keys, nullptr);

  win::WinShell shell;
  bench.run("opening an address in the browser", keys,
            [&] { shell.open_in_browser("http://127.0.0.1:9/kestal-hook-latency-bench"); });

  auto made = win::NotifyIcon::create(bench.queue());
  if (auto* icon = std::get_if<std::unique_ptr<win::NotifyIcon>>(&made); icon && !(*icon)->add()) {
    test::StandInTaskbar hung(1000ms);
    if (hung.up()) {
      int n = 0;
      bench.run("a tray change while the notification area takes 1 s to answer", keys,
                [&] { (*icon)->set_tooltip("Kestal: " + std::to_string(++n)); });
    } else {
      std::printf("a tray change while the notification area does not answer: no stand-in taskbar here\n");
    }
  } else {
    std::printf("a tray change while the notification area does not answer: no notification area here\n");
  }

  // The place files and the app log in folders of their own.
  const std::wstring data = temp_folder(L"kestal-hook-latency-");
  ::CreateDirectoryW((data + L"\\Kestal").c_str(), nullptr);
  ::CreateDirectoryW((data + L"\\Kestal\\logs").c_str(), nullptr);
  ::SetEnvironmentVariableW(L"APPDATA", data.c_str());
  // As the app writes them.
  auto own_thread = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  auto quiet = std::make_shared<QuietLog>();
  PlaceWrites place_writes(shared_system_place_files(), quiet, own_thread);
  PlaceStore places(system_place_files(), FilePath(data + L"\\Kestal"), *quiet, &place_writes);
  QueuedLog log(std::make_shared<win::WinAppLog>(), own_thread);
  WindowGeometry geometry{false, false, false, 100, 100, 800, 600, 1.0};
  bench.run("a window place save", keys, [&] {
    ++geometry.outer_x;
    places.save_main_place(geometry);
  });
  bench.run("an app log line", keys, [&] { log.write("hook latency bench: a line"); });

  wchar_t held[16] = L"";
  if (::GetEnvironmentVariableW(L"KESTAL_BENCH_HELD_PORT", held, 16) > 0) {
    open_kestal_while_a_ticket_is_held(bench, keys, static_cast<std::uint16_t>(_wtoi(held)), places);
    start_kestal(bench, keys, static_cast<std::uint16_t>(_wtoi(held)), places);
  } else {
    std::printf("\"Open Kestal\" while the service holds the ticket request: no KESTAL_BENCH_HELD_PORT\n");
    std::printf("\"Start Kestal\": no KESTAL_BENCH_HELD_PORT\n");
  }
  return 0;
}
