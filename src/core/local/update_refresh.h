#pragma once
#include <atomic>

namespace kestal {

// Set by the main thread after an update was started from the tray, so that the status
// poller fetches the update state on its next pass instead of waiting for its cycle.
extern std::atomic<bool> update_refresh_requested;

}  // namespace kestal
