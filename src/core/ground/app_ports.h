#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ground/app_constants.h"
#include "ground/colours.h"
#include "ground/desktop.h"
#include "ground/desk_records.h"
#include "ground/one_event_thread.h"
#include "ground/task_dialog.h"
#include "ground/taskbar.h"
#include "ground/version.h"
#include "ground/window_id.h"

namespace kestal {

class PlaceStore;  // the window place files

// Appends one line to the app log; never fails.
class AppLog {
 public:
  virtual ~AppLog() = default;
  virtual void write(std::string_view message) = 0;
  // Returns once the lines given so far are on the disk, or at the deadline: Windows may end the
  // process as soon as the session's end has been answered.
  virtual void finish_writes(std::chrono::steady_clock::time_point /*deadline*/) {}
};

// Message box styles, as the platform numbers them.
namespace box_style {
inline constexpr unsigned warning = 0x30;           // MB_ICONWARNING
inline constexpr unsigned yes_no = 0x124;           // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2
inline constexpr unsigned yes_no_cancel = 0x123;    // MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2
inline constexpr unsigned foreground_topmost = 0x50000;  // MB_SETFOREGROUND | MB_TOPMOST
}  // namespace box_style

// The button a message box returned, as the platform numbers them; 0 when no box showed.
namespace box_button {
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace box_button

// A box without an owner is raised from the tray: it must come to the foreground and stay on
// top, or it would open hidden behind other programs.
constexpr unsigned box_style_for(bool has_owner, unsigned style) {
  return has_owner ? style : style + box_style::foreground_topmost;
}

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual int message_box(std::optional<WindowId> owner, std::string_view caption, std::string_view text,
                          unsigned style) = 0;
};

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The requests that wait on the local service. Only a worker's thread calls them: the service
// may take seconds to answer, and the loop thread must never wait.
class LocalRequests {
 public:
  virtual ~LocalRequests() = default;
  virtual bool check_health() = 0;
  // A one-time ticket for the web app, with the local key read afresh; none without a key or
  // without an answer.
  virtual std::optional<std::string> page_ticket() = 0;
  // A fresh local value for the loaded web app; none when there is no key or no answer.
  virtual std::optional<std::string> claim_local() = 0;
  // Runs the script host on the start script beside the program, without waiting for it; true
  // when it was launched. A process start may take seconds where a virus scanner looks at each.
  virtual bool launch_start_script() = 0;
};

// The local service as the main thread reaches it. Everything that may wait on the service
// runs on a worker thread that reports with one input.
class LocalService {
 public:
  virtual ~LocalService() = default;
  virtual void start_quit_worker() = 0;
  virtual void start_disconnect_worker(const Controller& controller) = 0;
  virtual void start_update_request_worker() = 0;
  // The requests as a worker holds them: shared, so that a worker outliving the loop still
  // owns what it uses.
  virtual std::shared_ptr<LocalRequests> requests() = 0;
  // How the workers' threads start and write their panic lines, and how they wait.
  virtual const WorkerThreads& worker_threads() = 0;
  virtual WorkerTiming worker_timing() = 0;
  // Where the service writes its output, for the failure page; none when unknown.
  virtual std::optional<std::string> output_log_path() = 0;
};

// The shell of the desktop.
class Shell {
 public:
  virtual ~Shell() = default;
  // Hands the address to the default browser; nothing is reported back.
  virtual void open_in_browser(std::string_view address) = 0;
  // A browser app window on the address (Edge's "--app="), else the default browser.
  virtual void open_as_app(std::string_view address) = 0;
};

// The colour behind every web view's page, read afresh for each web view built.
class ThemeColours {
 public:
  virtual ~ThemeColours() = default;
  virtual Rgba web_view_ground() = 0;
};

// Starts the worker that brings the sign-in screen's copy of Kestal up to date with
// administrator rights; it reports with one SigninCopyDone.
class SigninCopyWorker {
 public:
  virtual ~SigninCopyWorker() = default;
  virtual void start_signin_copy_worker() = 0;
};

// The app's own updates on a reach-only PC.
class Updater {
 public:
  virtual ~Updater() = default;
  // Downloads, verifies and runs the current release on a thread of its own, provided it is
  // the offered version or newer; a failure comes back as UpdateFailed.
  virtual void start_update_installer(const Version& offered) = 0;
  // Keeps "Not now" for this version; a failure is logged, never shown.
  virtual void record_not_now(const Version& declined) = 0;
};

// The keyboard capture's timers, which the main loop wakes for.
class KeyTimers {
 public:
  virtual ~KeyTimers() = default;
  // When held keys must be released or the hook looked at; none while nothing waits.
  virtual std::optional<std::chrono::steady_clock::time_point> next_key_deadline() = 0;
  virtual void run_key_timers() = 0;
};

// What every subsystem may use: the log, message boxes, the clock, the browser and the build's constants.
struct SharedPorts {
  AppLog& log;
  Dialogs& dialogs;
  MonotonicClock& clock;
  Shell& shell;
  const AppConstants& constants;
};

// The local service's start, quit and request workers.
struct ServicePorts {
  LocalService& local;
};

// What the tray's commands show and start beyond the shared ports.
struct TrayPorts {
  TaskDialogs& task_dialogs;
  SigninCopyWorker& signin_copy;
};

// What the windows are made of and whom they tell about themselves.
struct WindowPorts {
  Desktop& desktop;
  WindowKeys& keys;
  PlaceStore& places;
  ThemeColours& theme;
};

// The app's own updates on a reach-only PC, and the main window's taskbar button that shows them.
struct UpdatePorts {
  Updater& updater;
  Taskbar& taskbar;
};

// The keyboard capture as the main loop wakes it.
struct KeyPorts {
  KeyTimers& timers;
};

// What the main-loop dispatcher reaches the outside world through, one group per subsystem.
struct AppPorts {
  SharedPorts shared;
  ServicePorts service;
  TrayPorts tray;
  WindowPorts windows;
  UpdatePorts update;
  KeyPorts keys;
};

}  // namespace kestal
