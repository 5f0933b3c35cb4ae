#pragma once
#include <string>

#include "ground/window_id.h"
#include "keys/key_codes.h"
#include "keys/keyboard_state.h"

namespace kestal {

// What becomes of one key event the hook saw.
struct KeyDecision {
  // PassOnAndSend: the page gets the key-up, and so does Windows, which holds the key down.
  enum class Kind { PassOn, Swallow, SwallowAndSend, PassOnAndSend };
  Kind kind = Kind::PassOn;
  WindowId window = 0;  // only when sending
  std::string script;   // only when sending
  bool operator==(const KeyDecision&) const = default;
};

// Decides one key event and applies its change to the state. The foreground window is 0 when
// there is none; `windows_holds_key` says that Windows had the key down before this event.
// Allocates only the script it returns.
KeyDecision decide_key(KeyboardState& state, VirtualKey key, bool is_down, KeyModifiers modifiers,
                       WindowId foreground, bool windows_holds_key, KeyTime now);

}  // namespace kestal
