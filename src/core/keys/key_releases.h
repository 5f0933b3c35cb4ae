#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "ground/window_id.h"
#include "keys/keyboard_state.h"

namespace kestal {

// One key-up a page must receive because the app released its key.
struct KeyRelease {
  WindowId window = 0;
  std::string script;
  bool operator==(const KeyRelease&) const = default;
};

// The key-ups one keyboard operation produces, in order. Every release removes a held key and
// no operation adds one, so fixed room for every forwarded key is always enough.
class KeyReleases {
 public:
  void push(KeyRelease release) {
    if (size_ < items_.size()) items_[size_++] = std::move(release);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const KeyRelease& operator[](std::size_t i) const { return items_[i]; }
  KeyRelease* begin() { return items_.data(); }
  KeyRelease* end() { return items_.data() + size_; }
  const KeyRelease* begin() const { return items_.data(); }
  const KeyRelease* end() const { return items_.data() + size_; }

 private:
  std::array<KeyRelease, forwarded_keys.size()> items_{};
  std::size_t size_ = 0;
};

// Releases the given keys that are held, in ascending code order: each leaves `held_keys`, is
// recorded as swallowed when asked, and yields a key-up for the window its key-down went to,
// with no modifiers and metaKey while a Windows key stays held.
void release_keys(KeyboardState& state, ForwardedKeySet keys, bool record_swallowed, KeyTime now,
                  KeyReleases& out);

// Drops swallowed keys and releases held keys that saw no key event for the pause.
void apply_pause(KeyboardState& state, KeyTime now, KeyReleases& out);

// The page of the window withdrew its request for keys ("keys:off").
void withdraw_keys(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out);

// The window reported losing keyboard focus.
void lose_focus(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out);

// The window is about to be destroyed.
void close_window(KeyboardState& state, WindowId window, KeyTime now, KeyReleases& out);

// The hook missed key events (the system removed it behind the app's back, or it was too
// slow): every held key goes up for its page. The keys Windows now holds down got key-downs
// through, so their key-ups must reach Windows; every other held key is swallowed until its
// key-up, which Windows must not see.
void lose_hook(KeyboardState& state, ForwardedKeySet windows_holds, KeyTime now, KeyReleases& out);

// The system switched desktops, where no hook sees any key.
void switch_desktop(KeyboardState& state, KeyTime now, KeyReleases& out);

}  // namespace kestal
