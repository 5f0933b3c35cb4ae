#pragma once
#include <chrono>
#include <mutex>
#include <optional>

#include "ground/app_ports.h"
#include "ground/window_id.h"
#include "keys/hook_watch.h"
#include "keys/key_codes.h"
#include "keys/keyboard_ports.h"
#include "keys/key_releases.h"
#include "keys/keyboard_state.h"
#include "keys/ms_clock.h"

namespace kestal {

namespace keys_text {
inline constexpr const char* hook_refused = "keyboard hook refused; Win and Alt+Tab stay with this PC";
inline constexpr const char* desktop_switch_refused =
    "desktop switch events refused; held keys go up after a pause instead";
inline constexpr const char* hook_lost = "keyboard hook removed by the system; installed again";
inline constexpr const char* raw_input_refused =
    "raw keyboard input refused; a keyboard hook the system removes goes unnoticed";
}  // namespace keys_text

struct KeyboardPorts {
  MonotonicClock& clock;
  KeyEventSink& events;
  KeyHook& hook;
  DesktopSwitchWatch& desktop_switches;
  AppLog& log;
};

// One key event as the low-level hook received it.
struct HookKeyEvent {
  int code = 0;  // the hook code; only HC_ACTION (0) carries an event to act on
  VirtualKey key = 0;
  bool down = false;      // WM_KEYDOWN or WM_SYSKEYDOWN
  bool injected = false;  // LLKHF_INJECTED: typed by a program, never captured
  bool alt_down = false;  // LLKHF_ALTDOWN
  bool ctrl_down = false;   // the high bit of GetAsyncKeyState(VK_CONTROL)
  bool shift_down = false;  // the high bit of GetAsyncKeyState(VK_SHIFT)
  WindowId foreground = 0;  // GetForegroundWindow, 0 for none
  EventTick time = 0;       // the system's stamp on the event
};

enum class HookVerdict { PassOn, Swallow };

// The keyboard state behind its one lock, with its ms clock. Every operation but the hook
// procedure runs on the event-loop thread; the hook procedure runs there too, whenever that
// thread pumps messages, and it never waits for the lock. Until `start` has run every
// operation does nothing. An operation that fails part-way poisons the state, after which
// every operation does nothing and the hook passes every event on. The windows report to it
// as their `WindowKeys`, the main loop wakes it as its `KeyTimers`.
class Keyboard final : public WindowKeys, public KeyTimers {
 public:
  explicit Keyboard(KeyboardPorts ports) : ports_(ports) {}
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Creates the state and registers for desktop switches; called once during start-up.
  void start();

  void keys_requested(WindowId window, bool on) override;
  void window_focus_changed(WindowId window, bool focused) override;
  // Called before the window is destroyed, so that its page still gets its key-ups.
  void window_closed(WindowId window) override;
  void run_key_timers() override;
  void desktop_switched();
  // A key event that raw input reported; a hook that sees nothing while raw input keeps
  // reporting key events was removed by the system, and is installed again.
  void raw_key(const RawKeyReport& report);

  // When the event loop must wake to release keys or look at the hook; none while nothing is
  // held or swallowed and every key event raw input reported reached the hook.
  std::optional<std::chrono::steady_clock::time_point> next_key_deadline() override;

  // The low-level hook procedure's decision: Swallow means that neither Windows nor any other
  // hook may see the event. Allocates nothing but a script it posts.
  HookVerdict hook_procedure(const HookKeyEvent& event);
  // The same while a modal box or menu holds the loop thread: nothing is captured, and keys held
  // for a page go up for it as on a focus change (see decide_key_in_modal_loop).
  HookVerdict hook_procedure_in_modal_loop(const HookKeyEvent& event);

  // A copy of the state, for diagnosis; none before `start` or once poisoned.
  std::optional<KeyboardState> inspect();
  bool hook_installed();

 private:
  template <class Change>
  void operate(Change change);
  // What both hook procedures share: never wait for the lock, tell the watch the hook saw the
  // key, pass on injected keys, and poison the state when `decide` throws.
  template <class Decide>
  HookVerdict on_hook_event(const HookKeyEvent& event, Decide decide);
  void update_hook(KeyTime now);
  // True when the hook was lost: its held keys are released into `releases`.
  bool recover_lost_hook(KeyTime now, KeyReleases& releases);
  // A line for the log, which must never fail the keyboard's operation: the key-ups that
  // keep a page from holding a key down forever matter more than the line.
  void note(const char* line) noexcept;

  KeyboardPorts ports_;
  std::mutex mutex_;
  std::optional<KeyboardState> state_;
  std::optional<MsClock> clock_;
  bool hook_installed_ = false;
  HookWatch watch_;
  bool raw_input_refusal_noted_ = false;
  bool poisoned_ = false;
};

// A page's "keys:on" or "keys:off": a page that asks for keys after its window gained focus
// counts as focused.
void page_asked_for_keys(Keyboard& keyboard, WindowId window, bool on, bool window_has_focus);

}  // namespace kestal
