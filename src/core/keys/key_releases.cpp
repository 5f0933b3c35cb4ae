/*
 * Takes held keys away from pages and collects the key-ups those pages must get. The operations
 * differ in which keys they choose and whether these stay swallowed afterwards; release_keys then
 * does the work for them all. The state is changed at once, while the key-ups are only added to
 * the caller's list.
 */
#include "keys/key_releases.h"

#include "keys/key_script.h"

namespace kestal {
namespace {

bool windows_key_held(const KeyboardState& state) {
  return state.held_keys.contains(vk::left_windows) || state.held_keys.contains(vk::right_windows);
}

// Gathers the keys into a set first, so that releasing them does not erase entries from the map
// being visited.
ForwardedKeySet held_by(const KeyboardState& state, WindowId window) {
  ForwardedKeySet keys;
  state.held_keys.for_each([&](VirtualKey key, const HeldKey& held) {
    if (held.window == window) keys.add(key);
  });
  return keys;
}

ForwardedKeySet all_held(const KeyboardState& state) {
  ForwardedKeySet keys;
  state.held_keys.for_each([&](VirtualKey key, const HeldKey&) { keys.add(key); });
  return keys;
}

}  // namespace

void release_keys(KeyboardState& state, ForwardedKeySet keys, bool record_swallowed, KeyTime now,
                  KeyReleases& out) {
  for (VirtualKey key : forwarded_keys) {  // ascending code order
    if (!keys.contains(key)) continue;
    const HeldKey* held = state.held_keys.find(key);
    if (!held) continue;
    const WindowId window = held->window;
    // Erased before the script is built, so metaKey tells of the other keys only: when both
    // Windows keys are released, the left one's key-up says true and the right one's false. The
    // window is copied beforehand because the entry is gone after this.
    state.held_keys.erase(key);
    if (record_swallowed) state.swallowed_keys.set(key, now);
    out.push({window, key_script(KeyEventType::KeyUp, key, false, false, false, windows_key_held(state))});
  }
}

void apply_pause(KeyboardState& state, KeyTime now, KeyReleases& out) {
  ForwardedKeySet quiet_swallowed;
  state.swallowed_keys.for_each([&](VirtualKey key, KeyTime time) {
    if (key_age(time, now) >= key_pause_ms) quiet_swallowed.add(key);
  });
  for (VirtualKey key : forwarded_keys) {
    if (quiet_swallowed.contains(key)) state.swallowed_keys.erase(key);
  }

  ForwardedKeySet quiet_held;
  state.held_keys.for_each([&](VirtualKey key, const HeldKey& held) {
    if (key_age(held.time, now) >= key_pause_ms) quiet_held.add(key);
  });
  release_keys(state, quiet_held, false, now, out);
}

void withdraw_keys(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out) {
  std::erase(state.key_windows, window);
  // Without a focused window the keys are let go outright; otherwise they stay swallowed until
  // their key-up or the pause.
  release_keys(state, held_by(state, window), state.focused_window.has_value(), now, out);
}

void lose_focus(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out) {
  // Released keys are recorded as swallowed: Windows never saw their key-down, so their
  // auto-repeats and key-up must not reach whichever program has focus now.
  if (!state.focused_window || *state.focused_window == window) {
    // With this window focused, or none, every held key goes, whichever window it was held for.
    // When another window already has the focus, a late report must leave that window's keys and
    // focus alone.
    state.focused_window.reset();
    release_keys(state, all_held(state), true, now, out);
  } else {
    release_keys(state, held_by(state, window), true, now, out);
  }
}

void close_window(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out) {
  withdraw_keys(state, window, now, out);
  // The window's own keys are gone by now, so this can only clear the focus and release keys held
  // for other windows.
  lose_focus(state, window, now, out);
}

void lose_hook(KeyboardState& state, ForwardedKeySet windows_holds, KeyTime now, KeyReleases& out) {
  for (VirtualKey key : forwarded_keys) {  // ascending code order
    const bool windows_has_it = windows_holds.contains(key);
    // Needed even for a key that is not held, which release_keys skips: an old swallowed entry
    // would still stand in the way of its key-up.
    if (windows_has_it) state.swallowed_keys.erase(key);
    // One key per call, since whether to swallow is decided for each key.
    release_keys(state, {key}, !windows_has_it, now, out);
  }
}

void switch_desktop(KeyboardState& state, KeyTime now, KeyReleases& out) {
  // On the other desktop no hook sees the keys go up, so nothing is left to swallow.
  state.swallowed_keys.clear();
  release_keys(state, all_held(state), false, now, out);
}

}  // namespace kestal
