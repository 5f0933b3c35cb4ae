#include "keys/keyboard.h"
#include "keys/modal_loop_keys.h"

namespace kestal {

HookVerdict Keyboard::hook_procedure_in_modal_loop(const HookKeyEvent& event) {
  if (event.code != 0) return HookVerdict::PassOn;
  // Never wait: the only other holder would be this same thread, further up its stack.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !state_ || poisoned_) return HookVerdict::PassOn;
  try {
    const KeyTime now = clock_->read(ports_.clock.now());
    watch_.hook_saw_key(event.time);
    if (event.injected) return HookVerdict::PassOn;
    KeyReleases releases;
    apply_pause(*state_, now, releases);
    const bool windows_holds_key = forwarded_index(event.key) && ports_.hook.windows_holds(event.key);
    const KeyDecision decision =
        decide_key_in_modal_loop(*state_, event.key, event.down, {event.ctrl_down, event.alt_down, event.shift_down},
                                 windows_holds_key, now, releases);
    for (auto& release : releases) ports_.events.run_script(release.window, std::move(release.script));
    // The key deadline changed with the keys released.
    if (!releases.empty()) ports_.events.key_timers_changed();
    return decision.kind == KeyDecision::Kind::Swallow ? HookVerdict::Swallow : HookVerdict::PassOn;
  } catch (...) {
    poisoned_ = true;
    return HookVerdict::PassOn;
  }
}

}  // namespace kestal
