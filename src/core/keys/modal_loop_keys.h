#pragma once
#include "keys/key_decision.h"
#include "keys/key_releases.h"

namespace kestal {

// One key event while a modal box or menu holds the loop thread. Page scripts posted now would
// wait until the box closes and then arrive in a burst, long after the keys went by, so nothing
// is captured meanwhile: Windows gets the keys, as it does in front of any other program's box.
// Keys held for a page go up for it first, as on a focus change; Windows never saw them go down,
// so their further events stay swallowed until their key-up. The focused window and the pages'
// requests stay as they are, so capture resumes once the box closes.
KeyDecision decide_key_in_modal_loop(KeyboardState& state, VirtualKey key, bool is_down, KeyModifiers modifiers,
                                     bool windows_holds_key, KeyTime now, KeyReleases& releases);

}  // namespace kestal
