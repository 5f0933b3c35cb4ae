#include "loop/main_loop.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "local/update_refresh.h"
#include "loop/menu_commands.h"
#include "loop/service_start.h"
#include "tray/control_notice.h"
#include "tray/tray_presentation.h"
#include "update/update_prompts.h"
#include "web/address_routing.h"
#include "loop/tray_start.h"

namespace kestal {
namespace {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

bool nothing_left_to_show(const AppState& state) {
  return !state.tray && !state.main_window && state.pc_windows.empty();
}

void warn(AppState& state, AppPorts& ports, std::string_view caption, std::string_view text) {
  ports.shared.dialogs.message_box(state.main_window_id(), caption, text, box_style::warning);
}

void handle_window_event(const WindowEvent& ev, AppState& state, ControlFlow& flow, AppPorts& ports) {
  const bool is_main = state.main_window_id() == ev.window;
  auto pc = std::find_if(state.pc_windows.begin(), state.pc_windows.end(),
                         [&](const WebWindow& w) { return w.id() == ev.window; });
  const bool is_pc = pc != state.pc_windows.end();
  if (!is_main && !is_pc) return;  // a window that is gone already

  switch (ev.kind) {
    case WindowEvent::Kind::Moved:
    case WindowEvent::Kind::Resized:
      mark_moved(state, ev.window, ports.shared.clock.now());
      return;
    case WindowEvent::Kind::CloseRequested:
      if (is_pc) {
        state.pc_windows.erase(pc);
      } else {
        state.main_window.reset();
      }
      if (nothing_left_to_show(state)) flow = ControlFlow::exit(0);
      return;
    case WindowEvent::Kind::Focused:
      return;
  }
}

WebWindow* find_window(AppState& state, WindowId id) {
  if (state.main_window && state.main_window->id() == id) return &*state.main_window;
  for (auto& window : state.pc_windows) {
    if (window.id() == id) return &window;
  }
  return nullptr;
}

void on_title_changed(const event::TitleChanged& changed, AppState& state) {
  WebWindow* window = find_window(state, changed.window);
  if (!window || !window->window || !should_follow_title(changed.title)) return;
  window->window->set_title(changed.title);
}

void on_sign_in_check(AppState& state, AppPorts& ports) {
  if (state.service_running == ServiceState::Running || state.quitting) return;
  if (ports.service.local.check_health()) return;
  ports.shared.log.write(loop_text::not_running_after_sign_in);
  start_service(state, ports.service);
}

void on_service_stopped(AppState& state, ControlFlow& flow, AppPorts& ports) {
  state.main_window.reset();
  if (!state.pc_windows.empty()) {
    ports.shared.log.write(loop_text::stopped_pc_windows_stay);
    // The app lives on without its icon until the last PC window closes.
    state.tray.reset();
  } else {
    flow = ControlFlow::exit(0);
  }
}

void on_update_request_done(const event::UpdateRequestDone& done, AppState& state, AppPorts& ports) {
  state.update_in_flight = false;
  if (done.success) {
    ports.shared.log.write(std::string(loop_text::update_started) + done.message);
    if (state.update_status) state.update_status->state = "downloading";
    update_refresh_requested.store(true);
  } else {
    warn(state, ports, loop_text::update_failed_caption, done.message);
  }
}

void on_signin_copy_done(const event::SigninCopyDone& done, AppState& state, AppPorts& ports) {
  state.update_in_flight = false;
  switch (done.outcome.kind) {
    case SigninCopyOutcome::Kind::Updated:
      ports.shared.log.write(loop_text::signin_copy_current);
      state.signin_copy_done = true;
      break;
    case SigninCopyOutcome::Kind::Cancelled:
      break;
    case SigninCopyOutcome::Kind::Failed:
      warn(state, ports, loop_text::signin_copy_failed_caption, done.outcome.message);
      break;
  }
}

void handle_application_event(ApplicationEvent& ev, AppState& state, ControlFlow& flow, AppPorts& ports) {
  std::visit(
      overloaded{
          [&](event::ShowMainWindow&) { ports.windows.commands.show_main_window(); },
          [&](event::TrayIconEvent& e) {
            const auto& m = e.mouse;
            if (m.kind == TrayMouseEvent::Kind::Click && m.button == TrayMouseEvent::Button::Left &&
                m.state == TrayMouseEvent::State::Up) {
              ports.windows.commands.show_main_window();
            }
          },
          [&](event::ServiceRunning& e) {
            state.service_running = e.running ? ServiceState::Running : ServiceState::NotRunning;
            if (e.running) state.starting = false;
            refresh_tray(state);
          },
          [&](event::ServiceDidNotStart&) {
            state.starting = false;
            refresh_tray(state);
          },
          [&](event::SignInCheck&) { on_sign_in_check(state, ports); },
          [&](event::TitleChanged& e) { on_title_changed(e, state); },
          [&](event::OpenInBrowser& e) { ports.shared.shell.open_in_browser(e.address); },
          [&](event::ServiceStopped&) { on_service_stopped(state, flow, ports); },
          [&](event::QuitFailed& e) {
            state.quitting = false;
            warn(state, ports, loop_text::quit_failed_caption, e.message);
          },
          [&](event::ControlChanged& e) {
            const auto notice = control_notice(state.service_running, state.controller, e.controller);
            state.controller = std::move(e.controller);
            refresh_tray(state);
            if (notice && state.tray) state.tray->icon->show_notice(notice->title, notice->text);
          },
          [&](event::DisconnectFailed& e) { warn(state, ports, loop_text::disconnect_failed_caption, e.message); },
          [&](event::MenuCommand& e) { run_menu_command(e.id, state, flow, ports); },
          [&](event::UpdateStatusChanged& e) {
            state.update_status = std::move(e.status);
            refresh_tray(state);
          },
          [&](event::UpdateRequestDone& e) {
            on_update_request_done(e, state, ports);
            refresh_tray(state);
          },
          [&](event::SigninCopyDone& e) {
            on_signin_copy_done(e, state, ports);
            refresh_tray(state);
          },
          [&](event::UpdateAvailable& e) {
            switch (answer_update_offer(e.version, state.update_in_flight, state.main_window_id(), ports.shared.dialogs,
                                        ports.shared.constants.version)) {
              case OfferAnswer::Accepted:
                ports.update.updater.start_update_installer();
                break;
              case OfferAnswer::Declined:
                ports.update.updater.record_not_now(e.version);
                break;
              case OfferAnswer::Dropped:
                break;
            }
          },
          [&](event::UpdateFailed& e) {
            report_update_failed(e.message, state.update_in_flight, state.main_window_id(), ports.shared.dialogs,
                                 site_domain(ports.shared.constants.site));
          },
          // Events whose subsystems are not part of this build yet change nothing.
          [&](auto&) {},
      },
      ev);
}

// Saves the places of the windows that moved, at once.
void save_dirty_places(AppState& state, AppPorts&) {
  state.dirty_windows.clear();
  state.place_save_deadline.reset();
}

// Saves the places of the windows that moved once the shared deadline has passed.
void save_due_places(AppState& state, AppPorts& ports) {
  if (!state.place_save_deadline || ports.shared.clock.now() < *state.place_save_deadline) return;
  save_dirty_places(state, ports);
}

// Sign-out, shut-down and an installer closing the app all end the run the same way: what is
// still waiting to be written is written, and the icon leaves the notification area.
void on_session_end(AppState& state, ControlFlow& flow, AppPorts& ports) {
  save_dirty_places(state, ports);
  state.tray.reset();
  flow = ControlFlow::exit(0);
}

void rearm_wake_up(const AppState& state, ControlFlow& flow) {
  if (flow.kind != ControlFlow::Kind::Wait) return;
  flow = next_wake_up(state);
}

}  // namespace

ControlFlow next_wake_up(const AppState& state) {
  auto deadline = state.place_save_deadline;
  if (const auto retry = tray_retry_time(state); retry && (!deadline || *retry < *deadline)) deadline = retry;
  return deadline ? ControlFlow::wait_until(*deadline) : ControlFlow::wait();
}

void handle_loop_input(LoopInput input, AppState& state, ControlFlow& flow, AppPorts& ports) {
  flow = ControlFlow::wait();
  bool taskbar_created = false;
  std::visit(overloaded{
                 [&](ApplicationEvent& ev) { handle_application_event(ev, state, flow, ports); },
                 [&](WindowEvent& ev) { handle_window_event(ev, state, flow, ports); },
                 [&](DeadlinePassed&) {},
                 [&](SessionEnd&) { on_session_end(state, flow, ports); },
                 [&](TaskbarCreated&) { taskbar_created = true; },
             },
             input);
  if (flow.kind != ControlFlow::Kind::Exit) retry_tray(state, flow, ports.shared, taskbar_created);
  save_due_places(state, ports);
  rearm_wake_up(state, flow);
}

}  // namespace kestal
