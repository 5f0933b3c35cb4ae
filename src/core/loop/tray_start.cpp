#include "loop/tray_start.h"

#include <string>

#include "tray/tray_presentation.h"

namespace kestal {

void begin_tray(AppState& state, std::chrono::steady_clock::time_point now, bool background) {
  if (!state.tray) return;
  auto error = state.tray->icon->add();
  if (!error) return;
  state.tray->waiting = TrayWait{now + tray_retry_interval, now + tray_patience, background, std::move(*error)};
}

void retry_tray(AppState& state, ControlFlow& flow, SharedPorts& ports, bool taskbar_created) {
  if (!state.tray) return;
  auto& waiting = state.tray->waiting;
  if (!waiting) {
    // Explorer restarted and forgot every icon; a failure here leaves the tray as it is.
    if (taskbar_created) state.tray->icon->add();
    return;
  }
  const auto now = ports.clock.now();
  if (!taskbar_created && now < waiting->next_try) return;
  auto error = state.tray->icon->add();
  if (!error) {
    waiting.reset();
    // The state may have changed while the icon waited.
    refresh_tray(state);
    return;
  }
  waiting->last_error = std::move(*error);
  if (now < waiting->give_up_at) {
    waiting->next_try = now + tray_retry_interval;
    return;
  }
  ports.log.write(tray_start_text::no_tray_icon + waiting->last_error);
  const bool end_run = waiting->end_run_on_failure;
  state.tray.reset();
  // A start at sign-in would have nothing to show.
  if (end_run) flow = ControlFlow::exit(0);
}

std::optional<std::chrono::steady_clock::time_point> tray_retry_time(const AppState& state) {
  if (!state.tray || !state.tray->waiting) return std::nullopt;
  return state.tray->waiting->next_try;
}

}  // namespace kestal
