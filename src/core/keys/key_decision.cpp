#include "keys/key_decision.h"

#include "keys/key_script.h"

namespace kestal {
namespace {

KeyDecision send(const KeyboardState& state, WindowId window, VirtualKey key, bool is_down, KeyModifiers modifiers) {
  const bool meta = state.held_keys.contains(vk::left_windows) || state.held_keys.contains(vk::right_windows);
  return {KeyDecision::Kind::SwallowAndSend, window,
          key_script(is_down ? KeyEventType::KeyDown : KeyEventType::KeyUp, key, modifiers.ctrl, modifiers.alt,
                     modifiers.shift, meta)};
}

}  // namespace

KeyDecision decide_key(KeyboardState& state, VirtualKey key, bool is_down, KeyModifiers modifiers,
                       WindowId foreground, bool windows_holds_key, KeyTime now) {
  // Any key event proves the hook still sees the keyboard, so no held key has gone up unseen.
  // A swallowed key is kept only by its own key-downs: one whose key-up went by unseen must
  // expire while the person types on, or its next press would be eaten.
  state.held_keys.for_each([&](VirtualKey, HeldKey& held) { held.time = now; });

  if (const HeldKey* held = state.held_keys.find(key)) {
    // Auto-repeats and the key-up follow the key-down's window, even after focus moved.
    const WindowId window = held->window;
    if (!is_down) state.held_keys.erase(key);
    KeyDecision decision = send(state, window, key, is_down, modifiers);
    // An auto-repeat reached Windows while the hook was too slow: the key-up must reach it too.
    if (!is_down && windows_holds_key) decision.kind = KeyDecision::Kind::PassOnAndSend;
    return decision;
  }

  if (KeyTime* swallowed = state.swallowed_keys.find(key)) {
    if (is_down) {
      *swallowed = now;
    } else {
      state.swallowed_keys.erase(key);
      // An auto-repeat got through to Windows while the hook was too slow: so must the key-up.
      if (windows_holds_key) return {};
    }
    return {KeyDecision::Kind::Swallow, 0, {}};
  }

  if (is_down && foreground != 0 && state.focused_is_key_window()) {
    const WindowId focused = *state.focused_window;
    // Another program in front (a dialog of another process, say) keeps its keys.
    if (foreground != focused) return {};
    // A key Windows holds down got its key-down through while the hook was gone or too slow:
    // taking the rest of it would keep its key-up from Windows, and the key stuck there.
    if (is_captured(key, modifiers) && !windows_holds_key) {
      state.held_keys.set(key, {focused, now});
      return send(state, focused, key, is_down, modifiers);
    }
  }
  return {};
}

}  // namespace kestal
