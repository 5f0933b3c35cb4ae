/*
 * Defines the refresh flag, which starts out with nothing requested.
 */
#include "local/update_refresh.h"

namespace kestal {

std::atomic<bool> update_refresh_requested{false};

}  // namespace kestal
