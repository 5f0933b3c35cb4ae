#pragma once
#include <chrono>
#include <optional>

#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "ground/application_event.h"
#include "windows/place_saves.h"  // place_save_delay, one value for the loop and the places

namespace kestal {

// What the loop does after the handler returned.
struct ControlFlow {
  enum class Kind { Wait, WaitUntil, Exit };
  Kind kind = Kind::Wait;
  std::chrono::steady_clock::time_point deadline{};
  int exit_code = 0;

  static ControlFlow wait() { return {}; }
  static ControlFlow wait_until(std::chrono::steady_clock::time_point when) { return {Kind::WaitUntil, when, 0}; }
  static ControlFlow exit(int code) { return {Kind::Exit, {}, code}; }
  bool operator==(const ControlFlow&) const = default;
};

// Texts the main loop shows and logs.
namespace loop_text {
inline constexpr const char* not_running_after_sign_in = "Kestal isn't running after sign-in; starting it";
inline constexpr const char* stopped_pc_windows_stay = "Kestal stopped; windows to other PCs stay open";
inline constexpr const char* update_started = "update started from the tray: ";
inline constexpr const char* signin_copy_current = "the sign-in screen's Kestal is up to date";
inline constexpr const char* quit_failed_caption = "Kestal didn't quit";
inline constexpr const char* disconnect_failed_caption = "Couldn't disconnect";
inline constexpr const char* update_failed_caption = "Kestal didn't update";
inline constexpr const char* signin_copy_failed_caption = "The sign-in screen wasn't updated";
}  // namespace loop_text

// The main-loop handler: called once per input on the main thread, never re-entered.
void handle_loop_input(LoopInput input, AppState& state, ControlFlow& flow, AppPorts& ports);

// The session is ending: the places still waiting for their second are saved, and what is on its
// way to the disk is waited for, up to a few seconds in all. Part of handling SessionEnd; also
// called on its own while a modal box or menu holds the loop thread when the session ends, as
// Windows may end the process once the session's end is answered. It only adds to the dirty
// windows' saves and waits, so the handler held further up the stack finds its state as it was.
void write_out_at_session_end(AppState& state, AppPorts& ports);

// How the loop waits with this state and the keyboard's deadline: until the nearest of its
// deadlines, or for the next input.
ControlFlow next_wake_up(const AppState& state, std::optional<std::chrono::steady_clock::time_point> key_deadline);

}  // namespace kestal
