#pragma once
#include <optional>

#include "keys/keyboard_state.h"

namespace kestal {

// How long a key-down that raw input reported may wait for the hook to report it too. The
// hook is called before the key goes on, so a living hook is never this late; well inside the
// pause, so that keys held when the hook went are released by the recovery, not the pause.
inline constexpr KeyTime hook_watch_grace_ms = 250;

// Notices a low-level hook that the system removed without a word, as it does with a hook
// that once took too long: while the hook is installed, every key-down raw input reports must
// reach the hook too, within the grace. Times are on the keyboard's ms clock.
class HookWatch {
 public:
  // The hook was installed (again): watching starts afresh.
  void start();
  // The hook was removed on purpose: nothing is watched until it is installed again.
  void stop();

  void hook_saw_key_down(KeyTime now);
  void raw_key_down(KeyTime now);

  // When a key-down raw input reported is still unseen by the hook after the grace; none
  // while every key-down is accounted for.
  std::optional<KeyTime> deadline() const;
  bool hook_gone(KeyTime now) const;

 private:
  bool watching_ = false;
  std::optional<KeyTime> last_hook_key_down_;
  std::optional<KeyTime> unseen_since_;
};

}  // namespace kestal
