#pragma once
#include <cstdint>
#include <string_view>

#include "windows/window_scope.h"

namespace kestal {

inline constexpr std::string_view reload_failed = "couldn't reload the page: ";
inline constexpr std::string_view no_pc_window_again = "no PC window again ({e}); opening it in the browser";

// A web view's browser process failed: the page reloads, or the whole window is rebuilt where
// it was and keeps counting its failures, or, after three within a minute, the user is told
// that the window stopped working. A page that stays unresponsive counts once until it answers
// again (a finished load says so), and once more, with a rebuild, when it is still reported
// unresponsive half a minute after its reload. A rebuilt main window may need the service started.
ServiceStart recover_web_view(WindowScope& w, WindowId window, std::uint32_t kind);

// A window's web view failed after the window was made: the window goes and the fallback of a
// window that could not be made runs (for a rebuilt PC window, the rebuild's own).
ServiceStart web_view_build_failed(WindowScope& w, WindowId window, std::string_view error);

}  // namespace kestal
