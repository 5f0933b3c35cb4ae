#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ground/window_id.h"
#include "keys/forwarded_key_map.h"

namespace kestal {

// A time on the keyboard's ms clock: whole milliseconds since its base instant.
using KeyTime = std::uint64_t;

// A held or swallowed key that has seen no key event for this long is taken to be up.
inline constexpr KeyTime key_pause_ms = 2000;

// A captured key whose key-down went to a page and whose key-up is still due.
struct HeldKey {
  WindowId window = 0;  // the window the key-down went to
  KeyTime time = 0;     // when a key event was last seen
  bool operator==(const HeldKey&) const = default;
};

// The one process-wide record of keyboard capture.
struct KeyboardState {
  std::optional<WindowId> focused_window;
  std::vector<WindowId> key_windows;  // windows whose page asked for keys
  ForwardedKeyMap<HeldKey> held_keys;
  // Keys whose key-up a page already got while the key may still be down: Windows never saw
  // their key-down, so their further events must not reach it.
  ForwardedKeyMap<KeyTime> swallowed_keys;

  bool is_key_window(WindowId window) const {
    return std::find(key_windows.begin(), key_windows.end(), window) != key_windows.end();
  }
  bool focused_is_key_window() const { return focused_window && is_key_window(*focused_window); }
  bool operator==(const KeyboardState&) const = default;
};

// The low-level hook is needed while keys are held or swallowed, or while the focused window's
// page asked for keys.
inline bool hook_needed(const KeyboardState& state) {
  return !state.held_keys.empty() || !state.swallowed_keys.empty() || state.focused_is_key_window();
}

enum class HookChange { None, Install, Remove };

// What `update_hook` does to the hook.
constexpr HookChange hook_change(bool needed, bool installed) {
  if (needed && !installed) return HookChange::Install;
  if (!needed && installed) return HookChange::Remove;
  return HookChange::None;
}

// When the oldest held or swallowed key reaches the pause; none while nothing is held or
// swallowed.
std::optional<KeyTime> key_deadline(const KeyboardState& state);

// How long ago a time was; a time later than now counts as no time at all.
constexpr KeyTime key_age(KeyTime time, KeyTime now) { return now > time ? now - time : 0; }

}  // namespace kestal
