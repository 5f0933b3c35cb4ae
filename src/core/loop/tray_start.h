#pragma once
#include <chrono>
#include <optional>

#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "loop/main_loop.h"

namespace kestal {

// Right after sign-in the notification area may not be up yet, or Explorer may be too busy to
// answer in time. The main loop runs meanwhile; the icon is asked for again whenever the
// taskbar announces itself and every half second, and given up after 20 seconds.
inline constexpr std::chrono::seconds tray_patience{20};
inline constexpr std::chrono::milliseconds tray_retry_interval{500};

// Texts of the tray's start.
namespace tray_start_text {
inline constexpr const char* no_tray_icon = "no tray icon: ";
}  // namespace tray_start_text

// Asks for the new tray's icon once; when the notification area did not take it, the tray
// waits. `background`: a start at sign-in, which ends when the icon never comes.
void begin_tray(AppState& state, std::chrono::steady_clock::time_point now, bool background);

// Asks again for a waiting icon whose next try is due, or at once when the taskbar was
// (re)created; then an icon already shown is put back too, since Explorer forgot it, and when
// that fails the icon waits again with a fresh patience. After the patience has run out the
// log gets "no tray icon: {error}" once; a start's tray is dropped, and a start at sign-in
// ends with 0, while after a taskbar's start the tray stays without its icon until the next.
void retry_tray(AppState& state, ControlFlow& flow, SharedPorts& ports, bool taskbar_created);

// When a waiting tray is to be asked again, if it waits.
std::optional<std::chrono::steady_clock::time_point> tray_retry_time(const AppState& state);

}  // namespace kestal
