#pragma once
#include <chrono>

#include "ground/application_event.h"
#include "windows/window_scope.h"

namespace kestal {

// A Moved, Resized, CloseRequested or Focused event of the main window or a PC window; events of
// windows that are gone are dropped. True when a window closed, so the loop can tell whether
// anything is left to show.
bool handle_window_event(WindowScope& w, const WindowEvent& event);

// After every event: the places of the windows that moved, once they have rested a second.
void save_due_places(WindowScope& w);

// The session is ending: every place still waiting for its second is saved now, and the writes
// on their way are waited for until the deadline, since the process may be ended once the
// session's end is answered.
void save_pending_places(WindowScope& w, std::chrono::steady_clock::time_point deadline);

}  // namespace kestal
