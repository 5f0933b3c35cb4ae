/*
 * Runs a tray menu command by looking its identifier up in a table of functions with one common
 * signature. The window commands work through a window scope and start the service when the window
 * call asks for it; disconnect, update and quit hand their work to workers. update_in_flight and
 * quitting are set here before the worker starts and cleared by the main loop when the matching
 * event arrives, so a second choice in between does nothing.
 */
#include "loop/menu_commands.h"

#include "local/service_location.h"
#include "loop/service_start.h"
#include "loop/window_requests.h"
#include "tray/stop_dialog.h"
#include "tray/tray_presentation.h"
#include "update/update_prompts.h"
#include "windows/main_window.h"

namespace kestal {
namespace {

void open_main(AppState& state, ControlFlow&, AppPorts& ports) {
  auto w = window_scope(state, ports);
  start_if_needed(show_main_window(w), state, ports);
}
void link_phone(AppState& state, ControlFlow&, AppPorts& ports) {
  auto w = window_scope(state, ports);
  start_if_needed(open_phone_link(w, phone_link_url(state.port)), state, ports);
}
void check_connection(AppState& state, ControlFlow&, AppPorts& ports) {
  auto w = window_scope(state, ports);
  start_if_needed(open_diagnose(w, diagnose_url(state.port)), state, ports);
}

void disconnect(AppState& state, ControlFlow&, AppPorts& ports) {
  if (!state.controller) return;
  ports.service.local.start_disconnect_worker(*state.controller);
}

void start(AppState& state, ControlFlow&, AppPorts& ports) { start_service(state, ports.service); }

void update(AppState& state, ControlFlow&, AppPorts& ports) {
  if (state.update_in_flight) return;
  // The entry the tray shows, so that a choice made before the service stopped does nothing.
  const UpdateMenuEntry entry = tray_update_entry(state);
  switch (entry.kind) {
    case UpdateMenuEntry::Kind::info:
    case UpdateMenuEntry::Kind::busy:
      return;
    case UpdateMenuEntry::Kind::update_in_app: {
      // Relies on tray_update_entry giving this kind only when a status is present, as the
      // optional is dereferenced without a test. An absent latest version is passed on as empty
      // text.
      const UpdateStatus& status = *state.update_status;
      if (!confirm_update_in_app(ports.shared.dialogs, state.main_window_id(), status.current, status.latest.value_or(""))) {
        return;
      }
      // Set only after the person agreed, so that declining leaves the entry usable, and before
      // the worker starts, so that its answer finds the flag set.
      state.update_in_flight = true;
      ports.service.local.start_update_request_worker();
      break;
    }
    case UpdateMenuEntry::Kind::download:
      ports.shared.shell.open_in_browser(ports.shared.constants.site);
      // Opening the site changes no state, so this returns without the redraw that follows the
      // switch.
      return;
    case UpdateMenuEntry::Kind::signin_screen:
      if (!confirm_signin_copy(ports.shared.dialogs, state.main_window_id())) return;
      state.update_in_flight = true;
      ports.tray.signin_copy.start_signin_copy_worker();
      break;
  }
  // The entry must show disabled while the request runs.
  refresh_tray(state);
}

void quit(AppState& state, ControlFlow& flow, AppPorts& ports) {
  if (state.quitting) return;
  switch (ask_stop(state.main_window_id(), ports.tray.task_dialogs, ports.shared.dialogs, ports.shared.log)) {
    case StopChoice::stop:
      // From here on further quit choices are ignored until QuitFailed clears the flag.
      state.quitting = true;
      ports.service.local.start_quit_worker();
      return;
    case StopChoice::hide_icon_only:
      ports.shared.log.write(tray_hidden_line);
      state.tray.reset();
      // With a window still open the loop goes on without an icon, and closing the last window
      // then ends the run in the main loop.
      if (!state.main_window && state.pc_windows.empty()) flow = ControlFlow::exit(0);
      return;
    case StopChoice::cancel:
      return;
  }
}

struct Command {
  std::string_view id;
  void (*run)(AppState&, ControlFlow&, AppPorts&);
};

// The identifiers must equal those the MenuCommand event carries; one without a row here is
// silently ignored.
constexpr Command commands[] = {
    {"open", open_main},   {"link", link_phone}, {"check", check_connection}, {"update", update},
    {"disconnect", disconnect}, {"start", start},      {"quit", quit},
};

}  // namespace

void run_menu_command(std::string_view id, AppState& state, ControlFlow& flow, AppPorts& ports) {
  for (const Command& command : commands) {
    if (command.id == id) {
      command.run(state, flow, ports);
      return;
    }
  }
}

}  // namespace kestal
