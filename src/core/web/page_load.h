#pragma once
#include <cstdint>

#include "ground/web_view.h"

namespace kestal {

// The platform's error number for a navigation that was stopped before it replaced the page:
// refused by a navigation filter, or overtaken by another one.
inline constexpr std::int32_t web_error_cancelled = 14;

// How a finished load left the window: the page arrived; an error page shows in its place (no
// network, no server, or the server answered 400 or above); or nothing changed, because the
// navigation was stopped before it left the page.
enum class LoadOutcome { Loaded, ErrorPage, Cancelled };

LoadOutcome load_outcome(const LoadFinished& load);

}  // namespace kestal
