#include "loop/main_loop.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "ground/end_of_run.h"
#include "ground/local_asks.h"
#include "local/service_location.h"
#include "local/update_refresh.h"
#include "loop/menu_commands.h"
#include "loop/service_start.h"
#include "loop/window_requests.h"
#include "tray/control_notice.h"
#include "tray/tray_presentation.h"
#include "update/update_progress.h"
#include "update/update_prompts.h"
#include "web/address_routing.h"
#include "loop/tray_start.h"
#include "windows/main_window.h"
#include "windows/pc_windows.h"
#include "windows/web_view_deadlines.h"
#include "windows/web_view_recovery.h"
#include "windows/window_events.h"

namespace kestal {
namespace {

// Joins the given lambdas into one callable, so that std::visit picks the handler by overload
// resolution on the type the variant holds.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

// A tray that still waits for its icon counts as something to show, because state.tray is set
// during the wait.
bool nothing_left_to_show(const AppState& state) {
  return !state.tray && !state.main_window && state.pc_windows.empty();
}

void warn(AppState& state, AppPorts& ports, std::string_view caption, std::string_view text) {
  ports.shared.dialogs.message_box(state.main_window_id(), caption, text, box_style::warning);
}

// The update shows on the main window's taskbar button; without a main window it shows nowhere.
void show_update_progress(const AppState& state, AppPorts& ports, const TaskbarProgress& progress) {
  if (const auto main = state.main_window_id()) ports.update.taskbar.show_progress(*main, progress);
}

void on_window_event(const WindowEvent& ev, AppState& state, ControlFlow& flow, AppPorts& ports) {
  auto w = window_scope(state, ports);
  const bool closed = handle_window_event(w, ev);
  // With the tray present, closing the last window leaves the loop waiting. The run ends here only
  // once the tray has been hidden or dropped as well.
  if (closed && nothing_left_to_show(state)) flow = ControlFlow::exit(0);
}

void on_title_changed(const event::TitleChanged& changed, AppState& state) {
  WebWindow* window = find_window(state, changed.window);
  // The event may name a window that is no longer found, or an entry that holds no window object;
  // both are passed over.
  if (!window || !window->window || !should_follow_title(changed.title)) return;
  window->window->set_title(changed.title);
}

void on_page_loaded(event::PageLoaded& loaded, AppState& state) {
  WebWindow* window = find_window(state, loaded.window);
  if (!window) return;
  window->loaded_page = std::move(loaded.page);
  // A page that finished loading answers again.
  window->last_busy.reset();
}

bool sign_in_check_applies(const AppState& state) {
  return state.service_running != ServiceState::Running && !state.quitting;
}

void on_sign_in_check(AppState& state, AppPorts& ports) {
  if (!sign_in_check_applies(state)) return;
  ask_local_service(ports.service.local, state.proxy, LocalRequest{LocalRequest::Ask::Health, LocalRequest::For::SignIn, 0, {}});
}

// Whether the service came up or a quit began while it was asked is looked at again.
void on_sign_in_health(bool healthy, AppState& state, AppPorts& ports) {
  if (healthy || !sign_in_check_applies(state)) return;
  ports.shared.log.write(loop_text::not_running_after_sign_in);
  start_service(state, ports.service);
}

void on_local_answer(const LocalAnswer& answer, AppState& state, AppPorts& ports) {
  if (answer.request.for_ == LocalRequest::For::SignIn) {
    on_sign_in_health(answer.healthy, state, ports);
    return;
  }
  auto w = window_scope(state, ports);
  start_if_needed(main_window_local_answer(w, answer, phone_link_url(state.port)), state, ports);
}

// Closes the main window in either case; the PC windows decide the rest. With two of them open the
// tray is dropped and the loop goes on. It has to be dropped, because nothing_left_to_show counts
// it: if it stayed, closing the second PC window would not end the run in on_window_event.
void on_service_stopped(AppState& state, ControlFlow& flow, AppPorts& ports) {
  auto w = window_scope(state, ports);
  close_main_window(w);
  if (!state.pc_windows.empty()) {
    ports.shared.log.write(loop_text::stopped_pc_windows_stay);
    // The app lives on without its icon until the last PC window closes.
    state.tray.reset();
  } else {
    flow = ControlFlow::exit(0);
  }
}

void on_update_request_done(const event::UpdateRequestDone& done, AppState& state, AppPorts& ports) {
  // Cleared for success and failure alike, since the menu's update command does nothing while it
  // is set.
  state.update_in_flight = false;
  if (done.success) {
    ports.shared.log.write(std::string(loop_text::update_started) + done.message);
    // Written here without waiting for the next UpdateStatusChanged, which replaces the whole
    // status. The caller redraws the tray right after this handler, so the tray is drawn from the
    // new state. Without a status there is nothing to mark.
    if (state.update_status) state.update_status->state = "downloading";
    update_refresh_requested.store(true);
  } else {
    warn(state, ports, loop_text::update_failed_caption, done.message);
  }
}

void on_signin_copy_done(const event::SigninCopyDone& done, AppState& state, AppPorts& ports) {
  // The sign-in screen's copy and the app's own update share this flag, so the menu starts neither
  // while the other is under way.
  state.update_in_flight = false;
  switch (done.outcome.kind) {
    case SigninCopyOutcome::Kind::Updated:
      ports.shared.log.write(loop_text::signin_copy_current);
      state.signin_copy_done = true;
      break;
    // A cancelled copy gives no message and leaves signin_copy_done as it was.
    case SigninCopyOutcome::Kind::Cancelled:
      break;
    case SigninCopyOutcome::Kind::Failed:
      warn(state, ports, loop_text::signin_copy_failed_caption, done.outcome.message);
      break;
  }
}

void handle_application_event(ApplicationEvent& ev, AppState& state, ControlFlow& flow, AppPorts& ports) {
  auto w = window_scope(state, ports);
  std::visit(
      overloaded{
          [&](event::ShowMainWindow&) { start_if_needed(show_main_window(w), state, ports); },
          [&](event::TrayIconEvent& e) {
            const auto& m = e.mouse;
            if (m.kind == TrayMouseEvent::Kind::Click && m.button == TrayMouseEvent::Button::Left &&
                m.state == TrayMouseEvent::State::Up) {
              start_if_needed(show_main_window(w), state, ports);
            }
          },
          [&](event::ServiceRunning& e) {
            state.service_running = e.running ? ServiceState::Running : ServiceState::NotRunning;
            if (e.running) {
              state.starting = false;
              main_window_service_running(w, phone_link_url(state.port));
            }
            refresh_tray(state);
          },
          [&](event::LocalKeyChanged&) { main_window_local_key_changed(w); },
          [&](event::ServiceDidNotStart&) {
            state.starting = false;
            main_window_service_did_not_start(w);
            refresh_tray(state);
          },
          [&](event::PageMessage& e) { start_if_needed(main_window_page_message(w, e.text), state, ports); },
          [&](event::OpenPcWindow& e) { open_pc_window(w, e.address); },
          [&](event::KeysRequested& e) { window_keys_requested(w, e.window, e.on); },
          [&](event::FullScreenRequested& e) { set_full_screen(w, e.window, e.on); },
          [&](event::RunScript& e) { run_window_script(w, e.window, e.script); },
          [&](event::WebViewProcessFailed& e) { start_if_needed(recover_web_view(w, e.window, e.kind), state, ports); },
          [&](event::SignInCheck&) { on_sign_in_check(state, ports); },
          [&](event::TitleChanged& e) { on_title_changed(e, state); },
          [&](event::PageLoaded& e) { on_page_loaded(e, state); },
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
                ports.update.updater.start_update_installer(e.version);
                break;
              case OfferAnswer::Declined:
                ports.update.updater.record_not_now(e.version);
                break;
              case OfferAnswer::Dropped:
                break;
            }
          },
          [&](event::UpdateFailed& e) {
            // The button stays red until the person has read why.
            show_update_progress(state, ports, {TaskbarProgress::State::Error, 0, 0});
            report_update_failed(e.message, state.update_in_flight, state.main_window_id(), ports.shared.dialogs,
                                 site_domain(ports.shared.constants.site));
            show_update_progress(state, ports, {TaskbarProgress::State::None, 0, 0});
          },
          [&](event::UpdateProgress& e) {
            // The setup ended well while the app still runs: the update may be asked for again.
            if (e.stage == event::UpdateProgress::Stage::Ended) state.update_in_flight = false;
            show_update_progress(state, ports, taskbar_progress(e));
          },
          [&](event::KeyTimersChanged&) { ports.keys.timers.run_key_timers(); },
          // Events whose subsystems are not part of this build yet change nothing.
          [&](auto&) {},
      },
      ev);
}

// Sign-out, shut-down, an installer closing the app and a close asked of the program all end
// the run the same way: what is still waiting to be written is written, and the icon leaves the
// notification area.
void on_session_end(AppState& state, ControlFlow& flow, AppPorts& ports) {
  write_out_at_session_end(state, ports);
  state.tray.reset();
  flow = ControlFlow::exit(0);
}

void rearm_wake_up(const AppState& state, ControlFlow& flow, AppPorts& ports) {
  // An Exit chosen by a handler or by the tray retry must reach the loop, so only a plain Wait is
  // replaced by a deadline.
  if (flow.kind != ControlFlow::Kind::Wait) return;
  flow = next_wake_up(state, ports.keys.timers.next_key_deadline());
}

}  // namespace

void write_out_at_session_end(AppState& state, AppPorts& ports) {
  // One deadline for the places and the lines together, so that the answer comes in time.
  const auto deadline = ports.shared.clock.now() + end_patience;
  auto w = window_scope(state, ports);
  save_pending_places(w, deadline);
  // Gets the same point in time as the saves, not a new span: whatever the places used up is no
  // longer available to the log. It comes last so that lines logged during the saves are waited
  // for too.
  ports.shared.log.finish_writes(deadline);
}

// Takes the earliest of up to four optional deadlines. With the place save due in 1000 ms, the
// keyboard in 30 ms, the tray in 500 ms and no web view deadline, the choice goes from 1000 to 30
// and stays there. Each comparison first tests for an empty choice, which must not be dereferenced
// and which any present deadline replaces. If all four are empty, the loop waits for input alone.
ControlFlow next_wake_up(const AppState& state, std::optional<std::chrono::steady_clock::time_point> key_deadline) {
  auto deadline = state.place_save_deadline;
  if (key_deadline && (!deadline || *key_deadline < *deadline)) deadline = key_deadline;
  if (const auto retry = tray_retry_time(state); retry && (!deadline || *retry < *deadline)) deadline = retry;
  if (const auto setup = next_web_view_deadline(state); setup && (!deadline || *setup < *deadline)) deadline = setup;
  return deadline ? ControlFlow::wait_until(*deadline) : ControlFlow::wait();
}

void handle_loop_input(LoopInput input, AppState& state, ControlFlow& flow, AppPorts& ports) {
  flow = ControlFlow::wait();
  bool taskbar_created = false;
  std::visit(overloaded{
                 [&](ApplicationEvent& ev) { handle_application_event(ev, state, flow, ports); },
                 [&](WindowEvent& ev) { on_window_event(ev, state, flow, ports); },
                 // Whichever deadline passed, the keyboard's timers are cheap to run.
                 [&](DeadlinePassed&) { ports.keys.timers.run_key_timers(); },
                 [&](SessionEnd&) { on_session_end(state, flow, ports); },
                 // Whoever asks the program to close (taskkill, the Restart Manager) means the
                 // run, not the local service: it ends as at the session's end, with no quit.
                 [&](ProgramCloseRequested&) { on_session_end(state, flow, ports); },
                 [&](TaskbarCreated&) { taskbar_created = true; },
                 [&](WebViewBuildFailed& failed) {
                   auto w = window_scope(state, ports);
                   start_if_needed(web_view_build_failed(w, failed.window, failed.message), state, ports);
                 },
                 [&](LocalAnswer& answer) { on_local_answer(answer, state, ports); },
             },
             input);
  if (flow.kind != ControlFlow::Kind::Exit) retry_tray(state, flow, ports.shared, taskbar_created);
  auto w = window_scope(state, ports);
  save_due_places(w);
  if (flow.kind != ControlFlow::Kind::Exit) start_if_needed(run_web_view_deadlines(w), state, ports);
  rearm_wake_up(state, flow, ports);
}

}  // namespace kestal
