/*
 * Keeps one keyboard state behind a mutex and turns key, window and timer events into page scripts
 * and hook changes. Window reports, timers and raw input go through `operate`, low-level hook
 * events through `on_hook_event`; both read the ms clock and apply the pause before running the
 * caller's step. Key-ups collect in a `KeyReleases` list and are posted from there. `operate` ends
 * by matching the hook to the state, while the hook path only posts a notice so that a later
 * operation does it. `start` must come first, and an exception in either path stops both for good.
 */
#include "keys/keyboard.h"

#include <utility>

#include "keys/key_decision.h"
#include "keys/key_releases.h"
#include "keys/modal_loop_keys.h"

namespace kestal {
namespace {

void post(KeyEventSink& events, KeyReleases& releases) {
  for (auto& release : releases) events.run_script(release.window, std::move(release.script));
}

}  // namespace

// A second call returns before the registration at the end, so neither the clock's base nor the
// desktop-switch watch is set twice.
void Keyboard::start() {
  {
    std::lock_guard lock(mutex_);
    if (state_ || poisoned_) return;
    const auto base = ports_.clock.now();
    clock_.emplace(base);
    state_.emplace();
  }
  if (!ports_.desktop_switches.watch()) note(keys_text::desktop_switch_refused);
}

void Keyboard::note(const char* line) noexcept {
  try {
    ports_.log.write(line);
  } catch (...) {
    // The line is lost; the keyboard carries on.
  }
}

// `change` runs with the mutex held, and `std::mutex` is not recursive, so it must work on the
// state it is given and never call another operation of this class.
template <class Change>
void Keyboard::operate(Change change) {
  std::lock_guard lock(mutex_);
  if (!state_ || poisoned_) return;
  try {
    const KeyTime now = clock_->read(ports_.clock.now());
    KeyReleases releases;
    apply_pause(*state_, now, releases);
    change(*state_, now, releases);
    const bool lost = recover_lost_hook(now, releases);
    // Key-ups are posted before the hook is touched, so a throw in `update_hook` no longer costs a
    // page its key-ups.
    post(ports_.events, releases);
    if (lost) note(keys_text::hook_lost);
    // Runs last because it compares the hook with the finished state; after a loss the hook counts
    // as not installed, so it goes back in within the same operation if still needed.
    update_hook(now);
  } catch (...) {
    // The state may be half changed here, and releases not yet posted are dropped with the list.
    poisoned_ = true;
  }
}

void Keyboard::update_hook(KeyTime now) {
  switch (hook_change(hook_needed(*state_), hook_installed_)) {
    case HookChange::Install:
      if (ports_.hook.install()) {
        hook_installed_ = true;
        watch_.start(now);
        // Without raw input the watch sees no key and raises no alarm; the hook still works.
        if (!ports_.hook.watch_raw_keys() && !raw_input_refusal_noted_) {
          raw_input_refusal_noted_ = true;
          note(keys_text::raw_input_refused);
        }
      } else {
        // `hook_installed_` stays false, so the next operation that still needs the hook tries
        // again.
        note(keys_text::hook_refused);
      }
      return;
    case HookChange::Remove:
      ports_.hook.remove();
      hook_installed_ = false;
      watch_.stop();
      return;
    case HookChange::None:
      return;
  }
}

bool Keyboard::recover_lost_hook(KeyTime now, KeyReleases& releases) {
  if (!hook_installed_ || !watch_.hook_gone(now)) return false;
  // The system's removal left the handle behind; `update_hook` installs a fresh hook if needed.
  ports_.hook.remove();
  hook_installed_ = false;
  watch_.stop();
  // While the hook was gone, key events went straight to Windows, so its view can differ from the
  // state's record; `lose_hook` gets both.
  ForwardedKeySet windows_holds;
  for (VirtualKey key : forwarded_keys) {
    if (ports_.hook.windows_holds(key)) windows_holds.add(key);
  }
  lose_hook(*state_, windows_holds, now, releases);
  return true;
}

void Keyboard::raw_key(const RawKeyReport& report) {
  if (!hook_sees(report)) return;
  operate([&](KeyboardState&, KeyTime now, KeyReleases&) {
    const bool was_waiting = watch_.deadline().has_value();
    watch_.raw_key(stamp_time(report.stamp, ports_.hook.tick(), now), now);
    // The loop must wake at the new deadline to look at the hook again.
    if (!was_waiting && watch_.deadline()) ports_.events.key_timers_changed();
  });
}

void Keyboard::keys_requested(WindowId window, bool on) {
  operate([&](KeyboardState& state, KeyTime now, KeyReleases& releases) {
    if (!on) {
      withdraw_keys(state, window, now, releases);
    } else if (!state.is_key_window(window)) {
      state.key_windows.push_back(window);
    }
  });
}

void Keyboard::window_focus_changed(WindowId window, bool focused) {
  operate([&](KeyboardState& state, KeyTime now, KeyReleases& releases) {
    if (focused) {
      state.focused_window = window;
    } else {
      lose_focus(state, window, now, releases);
    }
  });
}

void Keyboard::window_closed(WindowId window) {
  operate([&](KeyboardState& state, KeyTime now, KeyReleases& releases) { close_window(state, window, now, releases); });
}

// Needs no change of its own: `operate` already applies the pause, checks for a lost hook and
// updates the hook.
void Keyboard::run_key_timers() {
  operate([](KeyboardState&, KeyTime, KeyReleases&) {});
}

void Keyboard::desktop_switched() {
  operate([](KeyboardState& state, KeyTime now, KeyReleases& releases) { switch_desktop(state, now, releases); });
}

std::optional<std::chrono::steady_clock::time_point> Keyboard::next_key_deadline() {
  std::lock_guard lock(mutex_);
  if (!state_ || poisoned_) return std::nullopt;
  auto deadline = key_deadline(*state_);
  // The earlier deadline wins: with keys due at 7000 and the watch at 5500, the loop wakes at the
  // base instant plus 5500 ms.
  if (const auto watch = watch_.deadline(); watch && (!deadline || *watch < *deadline)) deadline = watch;
  if (!deadline) return std::nullopt;
  return clock_->instant(*deadline);
}

template <class Decide>
HookVerdict Keyboard::on_hook_event(const HookKeyEvent& event, Decide decide) {
  if (event.code != 0) return HookVerdict::PassOn;
  // Never wait: the only other holder would be this same thread, further up its stack.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !state_ || poisoned_) return HookVerdict::PassOn;
  try {
    const KeyTime now = clock_->read(ports_.clock.now());
    // Injected events count too: raw input reports them as well.
    watch_.hook_saw_key(stamp_time(event.time, ports_.hook.tick(), now));
    if (event.injected) return HookVerdict::PassOn;
    KeyReleases releases;
    // Comes before the decision, so a key unseen for `key_pause_ms` counts as up and this event is
    // not judged against its old record.
    apply_pause(*state_, now, releases);
    // Windows' own view matters only for the keys that are ever taken from it.
    const bool windows_holds_key = forwarded_index(event.key) && ports_.hook.windows_holds(event.key);
    return decide(now, windows_holds_key, releases);
  } catch (...) {
    poisoned_ = true;
    return HookVerdict::PassOn;
  }
}

HookVerdict Keyboard::hook_procedure(const HookKeyEvent& event) {
  return on_hook_event(event, [&](KeyTime now, bool windows_holds_key, KeyReleases& releases) {
    // Key-ups from the pause are posted before this event's own script, so the page gets them in
    // the order they fell due.
    post(ports_.events, releases);
    KeyDecision decision =
        decide_key(*state_, event.key, event.down, {event.ctrl_down, event.alt_down, event.shift_down},
                   event.foreground, windows_holds_key, now);
    using Kind = KeyDecision::Kind;
    if (decision.kind == Kind::SwallowAndSend || decision.kind == Kind::PassOnAndSend) {
      ports_.events.run_script(decision.window, std::move(decision.script));
    }
    // The hook procedure never removes the hook itself; the event loop does, right after.
    if (hook_installed_ && !hook_needed(*state_)) ports_.events.key_timers_changed();
    return decision.kind == Kind::PassOn || decision.kind == Kind::PassOnAndSend ? HookVerdict::PassOn
                                                                                : HookVerdict::Swallow;
  });
}

HookVerdict Keyboard::hook_procedure_in_modal_loop(const HookKeyEvent& event) {
  return on_hook_event(event, [&](KeyTime now, bool windows_holds_key, KeyReleases& releases) {
    const KeyDecision decision =
        decide_key_in_modal_loop(*state_, event.key, event.down, {event.ctrl_down, event.alt_down, event.shift_down},
                                 windows_holds_key, now, releases);
    post(ports_.events, releases);
    // The key deadline changed with the keys released.
    if (!releases.empty()) ports_.events.key_timers_changed();
    return decision.kind == KeyDecision::Kind::Swallow ? HookVerdict::Swallow : HookVerdict::PassOn;
  });
}

std::optional<KeyboardState> Keyboard::inspect() {
  std::lock_guard lock(mutex_);
  if (!state_ || poisoned_) return std::nullopt;
  return *state_;
}

bool Keyboard::hook_installed() {
  std::lock_guard lock(mutex_);
  return hook_installed_;
}

void page_asked_for_keys(Keyboard& keyboard, WindowId window, bool on, bool window_has_focus) {
  // Focus is recorded first, then the request, so the second call finds the window both focused
  // and wanting keys, and its `update_hook` installs the hook. With `on` false no focus is
  // reported.
  if (on && window_has_focus) keyboard.window_focus_changed(window, true);
  keyboard.keys_requested(window, on);
}

}  // namespace kestal
