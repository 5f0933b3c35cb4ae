#include "keys/modal_loop_keys.h"

namespace kestal {

KeyDecision decide_key_in_modal_loop(KeyboardState& state, VirtualKey key, bool is_down, KeyModifiers modifiers,
                                     bool windows_holds_key, KeyTime now, KeyReleases& releases) {
  ForwardedKeySet held;
  state.held_keys.for_each([&](VirtualKey code, const HeldKey&) { held.add(code); });
  release_keys(state, held, true, now, releases);
  // With no window of ours taken to be in front, only swallowed keys are decided.
  return decide_key(state, key, is_down, modifiers, 0, windows_holds_key, now);
}

}  // namespace kestal
