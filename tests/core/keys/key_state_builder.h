/*
 * Chained setters fill one private KeyboardState, and the implicit conversion hands out a copy, so
 * a chain can stand wherever a table needs a state.
 */
#pragma once
#include <initializer_list>

#include "keys/keyboard_state.h"

namespace kestal::test {

// Builds a keyboard state in one expression, for case tables.
class KeyState {
 public:
  KeyState& focus(WindowId window) {
    state_.focused_window = window;
    return *this;
  }
  KeyState& keys_on(std::initializer_list<WindowId> windows) {
    // Appends, so a second call adds windows instead of replacing them.
    state_.key_windows.insert(state_.key_windows.end(), windows);
    return *this;
  }
  KeyState& held(VirtualKey key, WindowId window, KeyTime time) {
    state_.held_keys.set(key, {window, time});
    return *this;
  }
  KeyState& swallowed(VirtualKey key, KeyTime time) {
    state_.swallowed_keys.set(key, time);
    return *this;
  }
  operator KeyboardState() const { return state_; }

 private:
  KeyboardState state_;
};

}  // namespace kestal::test
