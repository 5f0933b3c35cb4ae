#pragma once
#include <chrono>

namespace kestal {

// How long the end of a session or of the run waits, in all, for writes and browser openings
// still under way. Windows may end the process as soon as the session's end is answered, and
// shows a program that keeps it waiting for 5 seconds as one that stops the shut-down.
inline constexpr std::chrono::seconds end_patience{3};

}  // namespace kestal
