#pragma once
#include "ground/one_event_thread.h"

namespace kestal::win {

// The one-shot workers' threads: detached threads with the last-chance hook installed, whose
// panic lines go to the app log.
const WorkerThreads& worker_threads();

}  // namespace kestal::win
