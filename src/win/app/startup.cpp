#include "app/startup.h"

#include <chrono>
#include <memory>
#include <thread>

#include "app/event_loop.h"
#include "app/last_chance.h"
#include "app/restart_registration.h"
#include "app/show_signal_watcher.h"
#include "app/single_instance.h"
#include "ground/app_state.h"
#include "ground/end_of_run.h"
#include "ground/steady_clock.h"
#include "keys/desktop_switch_watch.h"
#include "keys/keyboard.h"
#include "keys/loop_key_events.h"
#include "keys/low_level_key_hook.h"
#include "local/service_config.h"
#include "log/queued_log.h"
#include "local/service_location.h"
#include "local/win_local_service.h"
#include "loop/tray_start.h"
#include "loop/window_requests.h"
#include "sys/app_log.h"
#include "sys/message_box.h"
#include "sys/process_environment.h"
#include "sys/theme.h"
#include "windows/main_window.h"
#include "tray/notify_icon.h"
#include "tray/win_elevated_runner.h"
#include "tray/win_shell.h"
#include "tray/win_signin_copy_worker.h"
#include "tray/win_task_dialogs.h"
#include "update/update_check_thread.h"
#include "update/win_updater.h"
#include "sys/exe_dir.h"
#include "web/default_background_variable.h"
#include "web/lazy_web_context.h"
#include "web/web_folders.h"
#include "web/webview2_context.h"
#include "windows/place_store.h"
#include "windows/place_writes.h"
#include "windows/win_desktop.h"
#include "windows/win_taskbar.h"

namespace kestal::win {
namespace {

constexpr std::chrono::seconds sign_in_check_delay{30};

SerialWork::ThreadStart threads_named(const char* name) {
  return [name](std::function<void()> work) { start_thread(name, std::move(work)); };
}

}  // namespace

int run_normal(bool background, const AppConstants& constants, std::function<void()> before_first_wait) {
  const ProcessEnvironment env;
  const bool reach = reach_only(env);
  // Nothing is started at sign-in on a PC that only reaches others.
  if (background && reach) return 0;

  install_last_chance_hook();

  InstanceClaim instance = claim_single_instance();
  switch (after_instance_mutex(instance.outcome, background)) {
    case InstanceStep::SignalThenExit:
      signal_running_instance();
      return 0;
    case InstanceStep::ExitQuietly:
      return 0;
    case InstanceStep::RunAsFirst:
      break;
  }
  UniqueHandle show_signal = create_show_signal();

  EventLoop loop;

  // Lines, and below the place files, are written by threads of their own: the loop thread,
  // which the keyboard hook waits for on every key, never waits for the disk.
  // Shared with the writers, which may outlive the run's end.
  const auto queued_log = std::make_shared<QueuedLog>(std::make_shared<WinAppLog>(), threads_named("log writer"));
  QueuedLog& log = *queued_log;
  SteadyClock clock;
  // Key events reach pages through the loop; the hooks call back on this thread.
  LoopKeyEvents key_events(loop.proxy());
  LowLevelKeyHook key_hook;
  WinDesktopSwitchWatch desktop_switches;
  Keyboard keyboard(KeyboardPorts{clock, key_events, key_hook, desktop_switches, log});
  key_hook.attach(keyboard);
  desktop_switches.attach(keyboard);
  keyboard.start();

  if (show_signal) start_show_signal_watcher(show_signal.get(), loop.proxy());

  std::optional<TrayMenu> tray;
  if (!reach) {
    auto made = NotifyIcon::create(loop.queue());
    if (auto* icon = std::get_if<std::unique_ptr<NotifyIcon>>(&made)) {
      tray = TrayMenu{std::move(*icon)};
      // Once the icon shows, a run that Windows or a setup ends comes back as the icon alone.
      tray->when_first_shown = &register_for_restart;
    } else {
      app_log(tray_start_text::no_tray_icon + std::get<std::string>(made));
      // A start at sign-in would have nothing to show.
      if (background) return 0;
    }
  }

  const std::uint16_t port = service_port(env);

  AppState state;
  state.tray = std::move(tray);
  state.proxy = loop.proxy();
  state.main_url = reach ? public_web_app_url(constants) : web_app_url(port);
  state.port = port;
  state.reach_only = reach;
  // One context for every web view of the process, made with the first of them: a start at
  // sign-in never starts the browser. A missing runtime shows only when a web view is built.
  state.web_context = std::make_shared<LazyWebContext>([] {
    set_default_background_variable(theme_ground_colour());
    return make_webview2_context(exe_dir(), web_view_data_folder());
  });
  // The loop runs at once; a notification area that is not up yet is waited for inside it.
  begin_tray(state, clock.now(), background);

  if (background) {
    start_thread("sign-in check", [proxy = loop.proxy()] {
      std::this_thread::sleep_for(sign_in_check_delay);
      proxy.post(event::SignInCheck{});
    });
  }
  const UpdateConstants update_constants{constants.download_site, constants.version, constants.update_key,
                                         constants.sums_tag, site_domain(constants.site)};
  // A PC that only reaches others has no local service to follow, and keeps itself current.
  if (reach) {
    start_update_check_thread(update_constants, loop.proxy(), constants.update_check_delay);
  } else {
    start_status_poller(port, loop.proxy());
  }

  WinDialogs dialogs;
  WinLocalService service(port, loop.proxy());
  WinTaskDialogs task_dialogs;
  WinShell shell;
  WinThemeColours theme;
  WinDesktop desktop(loop.queue());
  PlaceWrites place_writes(shared_system_place_files(), queued_log, threads_named("place writer"));
  // The place files are read here, once, before the first window opens.
  PlaceStore places(system_place_files(), data_dir(env), log, &place_writes);
  WinSigninCopyWorker signin_copy(loop.proxy(), std::make_shared<WinElevatedRunner>());
  WinUpdater updater(update_constants, loop.proxy(), log);
  WinTaskbar taskbar;
  AppPorts ports{{log, dialogs, clock, shell, constants}, {service}, {task_dialogs, signin_copy}, {desktop, keyboard, places, theme}, {updater, taskbar}, {keyboard}};
  // A start at sign-in shows only the tray icon; the main window waits until it is asked for.
  if (!background) {
    WindowScope windows = window_scope(state, ports);
    start_if_needed(show_main_window(windows), state, ports);
  }
  if (before_first_wait) loop.call_before_first_wait(std::move(before_first_wait));
  // The loop's handler cannot run while a modal box or menu holds the thread; what waits to be
  // written is written all the same when the session ends meanwhile.
  loop.on_session_end_while_held([&] { write_out_at_session_end(state, ports); });
  const int code =
      loop.run([&](LoopInput input, ControlFlow& flow) { handle_loop_input(std::move(input), state, flow, ports); },
               next_wake_up(state, keyboard.next_key_deadline()));
  // One deadline for everything still under way, the log last, so that it takes the lines of
  // the others.
  const auto end = clock.now() + end_patience;
  place_writes.finish_by(end);
  shell.finish_by(end);
  log.finish_writes(end);
  return code;
}

}  // namespace kestal::win
