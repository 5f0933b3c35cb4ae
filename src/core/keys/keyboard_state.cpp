/*
 * Finds the earliest time among held and swallowed keys and adds the pause: times 5000 and 4200
 * give 4200 + 2000 = 6200.
 */
#include "keys/keyboard_state.h"

#include <algorithm>

namespace kestal {

std::optional<KeyTime> key_deadline(const KeyboardState& state) {
  std::optional<KeyTime> oldest;
  auto consider = [&](KeyTime time) { oldest = oldest ? std::min(*oldest, time) : time; };
  state.held_keys.for_each([&](VirtualKey, const HeldKey& held) { consider(held.time); });
  state.swallowed_keys.for_each([&](VirtualKey, KeyTime time) { consider(time); });
  if (!oldest) return std::nullopt;
  return *oldest + key_pause_ms;
}

}  // namespace kestal
