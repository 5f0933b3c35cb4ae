#pragma once
#include <windows.h>

#include "ground/event_queue.h"

namespace kestal::win {

// Posts ShowMainWindow each time the show signal is set, for the life of the process; the
// watcher stops when a wait fails. It works on its own duplicate of the signal's handle.
void start_show_signal_watcher(HANDLE show_signal, EventProxy proxy);

}  // namespace kestal::win
