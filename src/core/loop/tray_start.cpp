#include "loop/tray_start.h"

#include <string>
#include <utility>

#include "tray/tray_presentation.h"

namespace kestal {
namespace {

void icon_shown(TrayMenu& tray) {
  if (auto first = std::exchange(tray.when_first_shown, nullptr)) first();
}

}  // namespace

void begin_tray(AppState& state, std::chrono::steady_clock::time_point now, bool background) {
  if (!state.tray) return;
  auto error = state.tray->icon->add();
  if (!error) {
    icon_shown(*state.tray);
    return;
  }
  state.tray->waiting = TrayWait{now + tray_retry_interval, now + tray_patience,
                                 background ? TrayWait::GiveUp::end_run : TrayWait::GiveUp::drop_tray,
                                 std::move(*error)};
}

void retry_tray(AppState& state, ControlFlow& flow, SharedPorts& ports, bool taskbar_created) {
  if (!state.tray) return;
  auto& waiting = state.tray->waiting;
  if (!waiting && !taskbar_created) return;
  const auto now = ports.clock.now();
  if (waiting && !taskbar_created && now < waiting->next_try) return;
  auto error = state.tray->icon->add();
  if (!error) {
    waiting.reset();
    icon_shown(*state.tray);
    // The state may have changed while the icon waited.
    refresh_tray(state);
    return;
  }
  if (taskbar_created) {
    // A taskbar that announced itself is there but may still be starting: it gets its own
    // patience, and never ends the run, even one started at sign-in.
    waiting = TrayWait{now + tray_retry_interval, now + tray_patience, TrayWait::GiveUp::until_next_taskbar,
                       std::move(*error)};
    return;
  }
  waiting->last_error = std::move(*error);
  if (now < waiting->give_up_at) {
    waiting->next_try = now + tray_retry_interval;
    return;
  }
  ports.log.write(tray_start_text::no_tray_icon + waiting->last_error);
  const auto give_up = waiting->give_up;
  waiting.reset();
  // Without a tray nothing would take the icon back at the next restart of Explorer.
  if (give_up == TrayWait::GiveUp::until_next_taskbar) return;
  state.tray.reset();
  // A start at sign-in would have nothing to show.
  if (give_up == TrayWait::GiveUp::end_run) flow = ControlFlow::exit(0);
}

std::optional<std::chrono::steady_clock::time_point> tray_retry_time(const AppState& state) {
  if (!state.tray || !state.tray->waiting) return std::nullopt;
  return state.tray->waiting->next_try;
}

}  // namespace kestal
