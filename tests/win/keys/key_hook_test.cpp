// The keyboard's Win32 hooks with real key events: xdotool types into the X display Wine runs
// on, so Wine's low-level hook sees them as a keyboard's keys, never as injected ones.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ground/event_queue.h"
#include "ground/steady_clock.h"
#include "keys/desktop_switch_watch.h"
#include "keys/key_script.h"
#include "keys/keyboard.h"
#include "keys/loop_key_events.h"
#include "keys/low_level_key_hook.h"
#include "keys/hook_handles.h"
#include "support/child_process.h"
#include "support/recorded_platform_calls.h"
#include "sys/unique_handle.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

class LinesLog final : public AppLog {
 public:
  void write(std::string_view message) override { lines.emplace_back(message); }
  std::vector<std::string> lines;
};

// The probes: another process asks Windows whether it holds a key down; the exit code is 1
// when it does, 0 when it does not.
int key_state(int key) { return (static_cast<USHORT>(::GetAsyncKeyState(key)) & 0x8000u) ? 1 : 0; }
const bool windows_key_probe =
    test::register_child_mode(L"--left-windows-key-state", [] { return key_state(VK_LWIN); });
const bool tab_key_probe = test::register_child_mode(L"--tab-key-state", [] { return key_state(VK_TAB); });

bool windows_holds(const wchar_t* probe) {
  test::ChildProcess child(test::quoted(test::own_path()) + L" " + probe, {});
  EXPECT_TRUE(child.started());
  return child.wait_for_exit(10s) == DWORD{1};
}

// What Windows delivered to the test window, as "down 91", "up 9" and so on.
std::vector<std::string> delivered;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      delivered.push_back("down " + std::to_string(wparam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      delivered.push_back("up " + std::to_string(wparam));
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool was_delivered(const std::string& what) {
  return std::find(delivered.begin(), delivered.end(), what) != delivered.end();
}

std::string script(KeyEventType type, VirtualKey key, bool alt, bool meta) {
  return key_script(type, key, false, alt, false, meta);
}

// The steady clock until a test stops it; from then on the keyboard's time stands still, so that
// no pause can run out while the test shows what else lets a key go.
class StoppableClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    const auto at = stopped_at.load();
    return at == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now() : at;
  }
  void stop() { stopped_at = std::chrono::steady_clock::now(); }

 private:
  std::atomic<std::chrono::steady_clock::time_point> stopped_at{};
};

// The keyboard with its real hooks, a window in front whose page asks for keys, and the main
// loop's part played by `pump`: scripts are collected, key timers run when asked or due.
class KeyHookTest : public ::testing::Test {
 public:
  void SetUp() override {
    delivered.clear();
    hook.attach(keyboard);
    switches.attach(keyboard);
    keyboard.start();

    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = window_procedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"Kestal.KeyHookTest";
    ::RegisterClassExW(&cls);
    window.reset(::CreateWindowExW(0, cls.lpszClassName, L"KestalKeyHookTest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                   100, 400, 300, nullptr, nullptr, cls.hInstance, nullptr));
    ASSERT_TRUE(window);
    ::SetForegroundWindow(window.get());
    ::SetFocus(window.get());
    ASSERT_TRUE(pump_until([&] { return ::GetForegroundWindow() == window.get(); }, 5s))
        << "the test window never came to the foreground";
    // With no window manager on the display, the X focus is given to the window by hand.
    xdotool(L"search --onlyvisible --name KestalKeyHookTest windowfocus --sync");
    id = reinterpret_cast<WindowId>(window.get());
    keyboard.window_focus_changed(id, true);
    keyboard.keys_requested(id, true);
    ASSERT_TRUE(hook.native()) << "the hook was refused";
  }

  void TearDown() override {
    // A test that stopped half-way must not leave a key down on the display for the next.
    if (!release_at_end.empty()) xdotool(release_at_end);
    queue->close();
  }

  // Handles messages and the keyboard's events until the condition holds or time is up.
  template <class Condition>
  bool pump_until(Condition condition, std::chrono::milliseconds patience, HANDLE also = nullptr) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      pump_once(also);
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= give_up) return false;
    }
  }
  void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
  }
  void pump_once(HANDLE also) {
    ::MsgWaitForMultipleObjectsEx(also ? 1 : 0, also ? &also : nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The hook was called before the raw input came; the loop is busy in between.
      if (message.message == WM_INPUT && stall_before_raw_input > 0) {
        --stall_before_raw_input;
        ::Sleep(1000);
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    while (auto input = queue->take()) {
      auto& ev = std::get<ApplicationEvent>(*input);
      if (auto* run = std::get_if<event::RunScript>(&ev)) {
        EXPECT_EQ(run->window, id);
        scripts.push_back(std::move(run->script));
      } else if (std::holds_alternative<event::KeyTimersChanged>(ev)) {
        keyboard.run_key_timers();
      }
    }
    if (const auto due = keyboard.next_key_deadline(); due && *due <= std::chrono::steady_clock::now()) {
      keyboard.run_key_timers();
    }
  }

  // Types real keys on the display; the hook procedure runs here while xdotool waits on it.
  void xdotool(const std::wstring& arguments) {
    // Wine's start runs a Linux program with /unix and waits for it with /wait.
    test::ChildProcess typist(L"start.exe /wait /unix /usr/bin/xdotool " + arguments, {});
    ASSERT_TRUE(typist.started()) << "xdotool could not be started from Wine (error " << typist.start_error() << ")";
    HANDLE process = typist.process();
    ASSERT_TRUE(pump_until([&] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 10s, process))
        << "xdotool did not finish";
    // Wine hands the keys on after xdotool has returned.
    pump_for(300ms);
  }

  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>(nullptr);
  LoopKeyEvents events{EventProxy(queue)};
  StoppableClock clock;
  LinesLog log;
  LowLevelKeyHook hook;
  WinDesktopSwitchWatch switches;
  Keyboard keyboard{KeyboardPorts{clock, events, hook, switches, log}};
  UniqueWindow window;
  WindowId id = 0;
  std::vector<std::string> scripts;
  int stall_before_raw_input = 0;
  std::wstring release_at_end;  // xdotool's arguments to let go of what a test holds
};

TEST_F(KeyHookTest, TheWindowsKeyGoesToThePageNotToWindows) {
  xdotool(L"key super");
  EXPECT_EQ(scripts, (std::vector<std::string>{script(KeyEventType::KeyDown, vk::left_windows, false, true),
                                               script(KeyEventType::KeyUp, vk::left_windows, false, false)}));
  EXPECT_FALSE(was_delivered("down 91"));
  EXPECT_FALSE(was_delivered("up 91"));
}

TEST_F(KeyHookTest, AltTabGivesThePageTabWithAltWhileAltReachesWindows) {
  xdotool(L"key alt+Tab");
  std::string seen;
  for (const auto& d : delivered) seen += d + ", ";
  ASSERT_EQ(scripts.size(), 2u) << "Windows got: " << seen;
  EXPECT_EQ(scripts[0], script(KeyEventType::KeyDown, vk::tab, true, false));
  // xdotool lets Alt go before Tab, so Tab's key-up reads Alt as up.
  EXPECT_EQ(scripts[1], script(KeyEventType::KeyUp, vk::tab, false, false));
  EXPECT_TRUE(was_delivered("down 18")) << "Alt reaches Windows and the page in the ordinary way";
  EXPECT_FALSE(was_delivered("down 9"));
}

TEST_F(KeyHookTest, PlainTabPassesOn) {
  xdotool(L"key Tab");
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(was_delivered("down 9"));
  EXPECT_TRUE(was_delivered("up 9"));
}

TEST_F(KeyHookTest, InjectedKeysAreNeverCaptured) {
  INPUT keys[4]{};
  for (auto& key : keys) key.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_LWIN;
  keys[1].ki.wVk = VK_LWIN;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[2].ki.wVk = VK_ESCAPE;
  keys[3].ki.wVk = VK_ESCAPE;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(4, keys, sizeof(INPUT)), 4u);
  ASSERT_TRUE(pump_until([] { return was_delivered("up 27"); }, 3s));
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(was_delivered("down 91"));
}

TEST_F(KeyHookTest, AfterKeysOffTheHookIsGoneAndKeysStayWithWindows) {
  keyboard.keys_requested(id, false);
  EXPECT_EQ(hook.native(), nullptr);
  EXPECT_FALSE(keyboard.hook_installed());
  xdotool(L"key super");
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(was_delivered("down 91"));
}

TEST_F(KeyHookTest, AHookRemovedBehindTheProgramsBackIsInstalledAgain) {
  xdotool(L"keydown super");
  ASSERT_EQ(scripts, std::vector<std::string>{script(KeyEventType::KeyDown, vk::left_windows, false, true)});
  scripts.clear();

  // What the system does to a hook that once took too long: it goes, and nobody is told.
  ASSERT_TRUE(::UnhookWindowsHookEx(hook.native()));
  xdotool(L"key a");
  ASSERT_TRUE(pump_until([&] { return !log.lines.empty(); }, 3s)) << "the lost hook went unnoticed";
  EXPECT_EQ(log.lines, std::vector<std::string>{keys_text::hook_lost});
  EXPECT_TRUE(keyboard.hook_installed());
  EXPECT_EQ(scripts, std::vector<std::string>{script(KeyEventType::KeyUp, vk::left_windows, false, false)})
      << "the held Windows key went up for the page";
  scripts.clear();

  // The new hook keeps the held key's key-up from Windows, and captures again.
  xdotool(L"keyup super");
  EXPECT_FALSE(was_delivered("up 91"));
  xdotool(L"key super");
  EXPECT_EQ(scripts.size(), 2u);
  pump_for(500ms);
  EXPECT_EQ(log.lines.size(), 1u) << "logged once";
}

// Wine takes a thread that asked for no message for five seconds for hung and skips its hook
// for the key that wakes it; a mouse move over the window first wakes it. Harmless on Windows.
const std::wstring over_window = L"search --onlyvisible --name KestalKeyHookTest mousemove --window %1 40 40 ";

// Holds keys down for the page, then has the system remove the hook while more of them reach
// Windows; returns once the keyboard noticed and sent the page the key-up.
void lose_hook_while_holding(KeyHookTest& test, const std::wstring& hold, const std::string& page_keydown,
                             const std::wstring& meanwhile, const std::string& page_keyup) {
  test.release_at_end = L"keyup super keyup Tab keyup alt";
  test.xdotool(over_window + hold);
  ASSERT_EQ(test.scripts, std::vector<std::string>{page_keydown});
  test.scripts.clear();
  ASSERT_TRUE(::UnhookWindowsHookEx(test.hook.native()));
  if (!meanwhile.empty()) test.xdotool(over_window + meanwhile);
  ASSERT_TRUE(test.pump_until([&] { return !test.log.lines.empty(); }, 3s)) << "the lost hook went unnoticed";
  test.pump_for(300ms);  // the recovery's key-up is posted to the loop
  EXPECT_EQ(test.log.lines, std::vector<std::string>{keys_text::hook_lost});
  EXPECT_EQ(test.scripts, std::vector<std::string>{page_keyup});
  test.scripts.clear();
}

TEST_F(KeyHookTest, WinThatWentDownInWindowsWhileTheHookWasGoneGoesUpInWindows) {
  // X repeats no modifier key, so a second press stands in for an auto-repeat here.
  lose_hook_while_holding(*this, L"keydown super", script(KeyEventType::KeyDown, vk::left_windows, false, true),
                          L"keyup super keydown super", script(KeyEventType::KeyUp, vk::left_windows, false, false));
  EXPECT_TRUE(windows_holds(L"--left-windows-key-state"));

  xdotool(over_window + L"keyup super");
  EXPECT_FALSE(windows_holds(L"--left-windows-key-state")) << "the key-up reached Windows too";
  EXPECT_TRUE(scripts.empty());

  xdotool(over_window + L"key super");
  EXPECT_EQ(scripts, (std::vector<std::string>{script(KeyEventType::KeyDown, vk::left_windows, false, true),
                                               script(KeyEventType::KeyUp, vk::left_windows, false, false)}))
      << "the next press reaches the page";
  pump_for(500ms);
  EXPECT_EQ(log.lines.size(), 1u) << "logged once";
}

TEST_F(KeyHookTest, TabThatAutoRepeatedIntoWindowsWhileTheHookWasGoneGoesUpInWindows) {
  lose_hook_while_holding(*this, L"keydown alt keydown Tab", script(KeyEventType::KeyDown, vk::tab, true, false), L"",
                          script(KeyEventType::KeyUp, vk::tab, false, false));
  EXPECT_TRUE(windows_holds(L"--tab-key-state")) << "the auto-repeats reached Windows";

  xdotool(over_window + L"keyup Tab keyup alt");
  EXPECT_FALSE(windows_holds(L"--tab-key-state")) << "the key-up reached Windows too";
  EXPECT_TRUE(scripts.empty());
  EXPECT_EQ(log.lines.size(), 1u) << "logged once";
}

TEST_F(KeyHookTest, ALoopBusyForASecondBetweenTheHookAndTheRawInputRaisesNoAlarm) {
  release_at_end = L"keyup super";
  stall_before_raw_input = 2;
  xdotool(over_window + L"keydown super");
  pump_for(1500ms);
  xdotool(over_window + L"keyup super");
  pump_for(1500ms);
  EXPECT_EQ(stall_before_raw_input, 0) << "the raw input never came";
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(scripts, (std::vector<std::string>{script(KeyEventType::KeyDown, vk::left_windows, false, true),
                                               script(KeyEventType::KeyUp, vk::left_windows, false, false)}))
      << "no key-up before the key went up";
  EXPECT_FALSE(windows_holds(L"--left-windows-key-state"));
}

// A window on a thread of its own that takes a second to answer, as a notification area that
// hangs does: the loop's thread waits in SendMessage, where it still answers the hook, while
// the raw input waits in its queue.
class SlowPeer {
 public:
  SlowPeer() {
    thread_ = std::thread([this] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) ::Sleep(1000);
        return ::DefWindowProcW(w, m, wp, lp);
      };
      cls.hInstance = ::GetModuleHandleW(nullptr);
      cls.lpszClassName = L"Kestal.KeyHookTest.SlowPeer";
      ::RegisterClassExW(&cls);
      window_ = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance,
                                  nullptr);
      ready_ = true;
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
      ::DestroyWindow(window_);
    });
    while (!ready_) ::Sleep(1);
  }
  ~SlowPeer() {
    ::PostMessageW(window_, WM_QUIT, 0, 0);
    thread_.join();
  }
  void call() { ::SendMessageW(window_, WM_APP, 0, 0); }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND window_ = nullptr;
};

TEST_F(KeyHookTest, KeysTypedWhileTheLoopWaitsInASlowSendRaiseNoAlarm) {
  SlowPeer peer;
  const HHOOK installed = hook.native();
  std::wstring typing = L"start.exe /wait /unix /usr/bin/xdotool " + over_window + L"key --delay 20";
  for (int i = 0; i < 60; ++i) typing += L" a";
  test::ChildProcess typist(typing, {});
  ASSERT_TRUE(typist.started());
  HANDLE process = typist.process();
  // Calls to the slow peer with a short pump in between, as the loop handles its events.
  for (int call = 0; call < 4 && ::WaitForSingleObject(process, 0) != WAIT_OBJECT_0; ++call) {
    peer.call();
    pump_for(50ms);
  }
  ASSERT_TRUE(pump_until([&] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 30s, process));
  pump_for(1s);
  EXPECT_GE(std::count(delivered.begin(), delivered.end(), "down 65"), 30) << "the keys never came";
  EXPECT_TRUE(log.lines.empty()) << "a hook that saw every key was taken for lost";
  EXPECT_EQ(hook.native(), installed);
}

// Desktop switches the test itself hears of, through a hook of its own.
std::atomic<int> switches_seen{0};
void CALLBACK count_switch(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
  if (event == EVENT_SYSTEM_DESKTOPSWITCH) ++switches_seen;
}

// Windows switches desktops for the lock screen, Ctrl+Alt+Del and a UAC prompt, where the page
// never hears a key-up. The release must come from the switch at once: the pause would also let
// the key go, two seconds later, so the keyboard's clock stands still here and the pause never
// runs out; a release can only be the switch's.
TEST_F(KeyHookTest, ADesktopSwitchReleasesTheHeldKeysAtOnce) {
  xdotool(L"keydown super");
  release_at_end = L"keyup super";
  ASSERT_EQ(scripts.size(), 1u);
  scripts.clear();
  clock.stop();
  switches_seen = 0;
  const UniqueWinEventHook own(::SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                                 count_switch, 0, 0, WINEVENT_OUTOFCONTEXT));
  ASSERT_TRUE(own);
  // Wine never switches desktops itself; the event is announced as the system would.
  ::NotifyWinEvent(EVENT_SYSTEM_DESKTOPSWITCH, ::GetDesktopWindow(), OBJID_WINDOW, CHILDID_SELF);
  pump_until([&] { return switches_seen > 0 && !scripts.empty(); }, 20s);
  if (switches_seen == 0) GTEST_SKIP() << "Wine did not deliver the announced desktop switch to an out-of-context hook";
  EXPECT_EQ(scripts, std::vector<std::string>{script(KeyEventType::KeyUp, vk::left_windows, false, false)});
}

// Raw input reaches a window of a program in the background only with RIDEV_INPUTSINK: without
// it the watch over the hook is blind whenever another program is in front. Wine does not show
// the difference, so the registration is read from the record.
TEST_F(KeyHookTest, TheRawInputWatchHearsKeysWhileAnotherProgramIsInFront) {
  keyboard.keys_requested(id, false);
  ASSERT_FALSE(hook.native());
  test::RecordedPlatformCalls calls;
  keyboard.keys_requested(id, true);
  ASSERT_TRUE(hook.native());
  keyboard.keys_requested(id, false);
  EXPECT_EQ(calls.of("RegisterRawInputDevices"),
            (std::vector<std::string>{"RegisterRawInputDevices page=1 usage=6 flags=0x100 target=Kestal.RawKeys",
                                      "RegisterRawInputDevices page=1 usage=6 flags=0x1 target=-"}));
}

// The time the hook procedure takes per key event, measured by a hook installed after ours,
// which the system therefore calls first and which calls ours through CallNextHookEx.
std::vector<double> hook_times_us;

LRESULT CALLBACK timing_procedure(int code, WPARAM wparam, LPARAM lparam) {
  LARGE_INTEGER start, end, frequency;
  ::QueryPerformanceCounter(&start);
  const LRESULT result = ::CallNextHookEx(nullptr, code, wparam, lparam);
  ::QueryPerformanceCounter(&end);
  ::QueryPerformanceFrequency(&frequency);
  if (code == HC_ACTION) {
    hook_times_us.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 /
                            static_cast<double>(frequency.QuadPart));
  }
  return result;
}

TEST_F(KeyHookTest, FigureTimeOfTheHookProcedurePerKeyEvent) {
  hook_times_us.clear();
  const UniqueWindowsHook timing(::SetWindowsHookExW(WH_KEYBOARD_LL, timing_procedure, ::GetModuleHandleW(nullptr), 0));
  ASSERT_TRUE(timing);
  std::wstring keys = L"key --delay 15";
  for (int i = 0; i < 25; ++i) keys += L" super a Tab";
  xdotool(keys);
  // Wine hands the keys on well after xdotool has sent them all.
  ASSERT_TRUE(pump_until([] { return hook_times_us.size() >= 150; }, 30s))
      << "only " << hook_times_us.size() << " of 150 key events reached the hooks";
  std::vector<double> sorted = hook_times_us;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double p) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))]; };
  std::printf("hook procedure per key event under Wine (%zu events): p50 %.1f us, p99 %.1f us, max %.1f us\n",
              sorted.size(), at(0.50), at(0.99), sorted.back());
  RecordProperty("hook_p99_us", std::to_string(at(0.99)));
  EXPECT_EQ(scripts.size(), 50u) << "every Windows key reached the page";
}

}  // namespace
}  // namespace kestal::win
