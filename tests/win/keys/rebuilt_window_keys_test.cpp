// The keyboard with its real hooks behind the app's own window handling, on real windows with
// stand-in web views: a PC window whose browser process ended is built again while the Windows
// key is held in it. xdotool types on the X display Wine runs on, as a keyboard would.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/loop/loop_fakes.h"
#include "ground/event_queue.h"
#include "ground/steady_clock.h"
#include "keys/desktop_switch_watch.h"
#include "keys/key_script.h"
#include "keys/keyboard.h"
#include "keys/loop_key_events.h"
#include "keys/low_level_key_hook.h"
#include "loop/main_loop.h"
#include "support/child_process.h"
#include "windows/win_desktop.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

const std::string pc_address = "https://app.kestal.example/pair?pid=7";

// Whether Windows holds the left Windows key down, asked by another process: the probe mode
// the key hook tests register in this program.
bool windows_holds_left_windows_key() {
  test::ChildProcess child(test::quoted(test::own_path()) + L" --left-windows-key-state", {});
  EXPECT_TRUE(child.started());
  return child.wait_for_exit(10s) == DWORD{1};
}

class RebuiltWindowKeys : public ::testing::Test {
 public:
  void SetUp() override {
    hook.attach(keyboard);
    switches.attach(keyboard);
    keyboard.start();
    state.proxy = EventProxy{queue};
    state.web_context = fakes.web;
  }
  void TearDown() override {
    if (!release_at_end.empty()) xdotool(release_at_end);
    state.pc_windows.clear();
    queue->close();
  }

  // The main loop's part: every input handled as the app handles it, key timers when due.
  template <class Condition>
  bool pump_until(Condition condition, std::chrono::milliseconds patience, HANDLE also = nullptr) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      ::MsgWaitForMultipleObjectsEx(also ? 1 : 0, also ? &also : nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      while (auto input = queue->take()) {
        ControlFlow flow = ControlFlow::wait();
        handle_loop_input(std::move(*input), state, flow, ports);
      }
      if (const auto due = keyboard.next_key_deadline(); due && *due <= std::chrono::steady_clock::now()) {
        keyboard.run_key_timers();
      }
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= give_up) return false;
    }
  }
  void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
  }

  void xdotool(const std::wstring& arguments) {
    test::ChildProcess typist(L"start.exe /wait /unix /usr/bin/xdotool " + arguments, {});
    ASSERT_TRUE(typist.started()) << "xdotool could not be started from Wine (error " << typist.start_error() << ")";
    HANDLE process = typist.process();
    ASSERT_TRUE(pump_until([&] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 10s, process))
        << "xdotool did not finish";
    pump_for(300ms);  // Wine hands the keys on after xdotool has returned
  }

  // The scripts the web views of windows were asked to run.
  std::vector<std::string> scripts_run() const {
    std::vector<std::string> scripts;
    for (const auto& view : fakes.web->built) {
      for (const auto& asked : view->asked) {
        if (asked.rfind("script window.dispatchEvent", 0) == 0) scripts.push_back(asked.substr(7));
      }
    }
    return scripts;
  }

  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>(nullptr);
  LoopKeyEvents events{EventProxy(queue)};
  SteadyClock clock;
  test::RecordingLog key_log;
  LowLevelKeyHook hook;
  WinDesktopSwitchWatch switches;
  Keyboard keyboard{KeyboardPorts{clock, events, hook, switches, key_log}};
  test::FakePorts fakes;
  WinDesktop desktop{queue};
  AppPorts ports{{fakes.log, fakes.dialogs, fakes.clock, fakes.shell, fakes.constants},
                 {fakes.service},
                 {fakes.task_dialogs, fakes.signin_copy},
                 {desktop, keyboard, fakes.places, fakes.theme},
                 {fakes.updater, fakes.taskbar},
                 {keyboard}};
  AppState state;
  std::wstring release_at_end;
};

TEST_F(RebuiltWindowKeys, WinHeldWhileTheBrowserEndsGoesUpInWindowsAndTheHookGoes) {
  ControlFlow flow = ControlFlow::wait();
  handle_loop_input(event::OpenPcWindow{pc_address}, state, flow, ports);
  ASSERT_EQ(state.pc_windows.size(), 1u);
  const WindowId old_id = state.pc_windows[0].id();
  const auto old_window = reinterpret_cast<HWND>(old_id);
  ::SetForegroundWindow(old_window);
  ASSERT_TRUE(pump_until([&] { return ::GetForegroundWindow() == old_window; }, 5s))
      << "the PC window never came to the foreground";
  // With no window manager on the display, the X focus is given to the window by hand; a
  // mouse move over it keeps Wine from taking the loop's thread for hung.
  xdotool(L"search --onlyvisible --name Kestal windowfocus --sync mousemove --window %1 40 40");
  fakes.web->built.at(0)->settings.page_message("keys:on");
  ASSERT_TRUE(pump_until([&] { return keyboard.hook_installed(); }, 3s)) << "the page's keys:on installed no hook";

  // Win goes down, and up again a while later: the browser ends in between. X repeats no
  // modifier key, so the key-up comes well inside the pause.
  release_at_end = L"keyup super";
  test::ChildProcess typist(L"start.exe /wait /unix /usr/bin/xdotool keydown super sleep 1.5 keyup super", {});
  ASSERT_TRUE(typist.started()) << "xdotool could not be started from Wine (error " << typist.start_error() << ")";
  HANDLE process = typist.process();
  ASSERT_TRUE(pump_until([&] { return !scripts_run().empty(); }, 10s)) << "Win never reached the page";
  ASSERT_EQ(scripts_run(), std::vector<std::string>{key_script(KeyEventType::KeyDown, vk::left_windows, false,
                                                                 false, false, true)});

  // The browser process ends: the window is built again where it was.
  handle_loop_input(event::WebViewProcessFailed{old_id, 0}, state, flow, ports);
  ASSERT_EQ(state.pc_windows.size(), 1u);
  ASSERT_NE(state.pc_windows[0].id(), old_id);
  EXPECT_FALSE(::IsWindow(old_window));
  const auto after_rebuild = keyboard.inspect();
  ASSERT_TRUE(after_rebuild);
  EXPECT_NE(after_rebuild->focused_window, std::optional<WindowId>(old_id)) << "the dead window stays focused";
  EXPECT_TRUE(after_rebuild->key_windows.empty()) << "the dead window still asks for keys";
  EXPECT_TRUE(after_rebuild->held_keys.empty()) << "Win stays held for the dead window";

  ASSERT_TRUE(pump_until([&] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 10s, process))
      << "xdotool did not finish";
  pump_for(300ms);  // Wine hands the keys on after xdotool has returned
  release_at_end.clear();
  EXPECT_FALSE(windows_holds_left_windows_key()) << "Windows holds Win down after it went up";
  // Nothing captures now: the rebuilt page has not asked for keys.
  EXPECT_TRUE(pump_until([&] { return !keyboard.hook_installed(); }, 3s))
      << "the hook stays for every key of the desktop";
  EXPECT_EQ(hook.native(), nullptr);
  EXPECT_TRUE(key_log.lines.empty());
}

}  // namespace
}  // namespace kestal::win
