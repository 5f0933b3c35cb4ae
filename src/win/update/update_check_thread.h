#pragma once
#include <chrono>
#include "files/file_path.h"

#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "update/text_fetcher.h"
#include "update/update_constants.h"
#include "update/wall_clock.h"

namespace kestal::win {

// One check and what comes of it: an offer is posted as UpdateAvailable, an error only goes to
// the app log as "update check: {e}", and no update does nothing.
void run_update_check(const UpdateConstants& constants, TextFetcher& fetcher, const UpdateResult<FilePath>& folder,
                      const WallClock& clock, AppLog& log, const EventProxy& proxy);

// Waits `delay` on a thread of its own, then checks once over WinHTTP and ends.
void start_update_check_thread(UpdateConstants constants, EventProxy proxy, std::chrono::milliseconds delay);

}  // namespace kestal::win
