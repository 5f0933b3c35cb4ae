#pragma once
#include <cstdint>

namespace kestal {

// The native handle of a main window or PC window, as a number so the core stays portable.
using WindowId = std::uintptr_t;

}  // namespace kestal
