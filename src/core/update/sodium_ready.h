#pragma once

namespace kestal {

// Initialises libsodium once per process; false when it cannot work on this machine.
bool sodium_ready();

}  // namespace kestal
