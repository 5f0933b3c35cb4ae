#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ground/desk_records.h"
#include "ground/local_requests.h"
#include "ground/version.h"
#include "ground/window_id.h"

namespace kestal {

// What the notification area reports about the mouse over the tray icon.
struct TrayMouseEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Up, Down };
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };

  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
  Point position;
  Rect icon_rect;
};

// How the elevated copy of the product for the sign-in screen ended.
struct SigninCopyOutcome {
  enum class Kind { Updated, Cancelled, Failed };
  Kind kind = Kind::Updated;
  std::string message;  // only for Failed
};

namespace event {

struct ShowMainWindow {};
struct ServiceRunning {
  bool running = false;
};
struct LocalKeyChanged {};
struct ServiceDidNotStart {};
struct SignInCheck {};
struct ServiceStopped {};
struct QuitFailed {
  std::string message;
};
struct TitleChanged {
  WindowId window = 0;
  std::string title;
};
struct PageMessage {
  std::string text;
};
struct OpenInBrowser {
  std::string address;
};
struct OpenPcWindow {
  std::string address;
};
struct KeysRequested {
  WindowId window = 0;
  bool on = false;
};
struct FullScreenRequested {
  WindowId window = 0;
  bool on = false;
};
struct RunScript {
  WindowId window = 0;
  std::string script;
};
struct KeyTimersChanged {};
struct ControlChanged {
  std::optional<Controller> controller;
};
struct DisconnectFailed {
  std::string message;
};
struct MenuCommand {
  std::string id;
};
struct TrayIconEvent {
  TrayMouseEvent mouse;
};
struct SmokePageLoaded {};
struct SmokeTimedOut {};
struct WebViewProcessFailed {
  WindowId window = 0;
  std::uint32_t kind = 0;
};
struct UpdateStatusChanged {
  std::optional<UpdateStatus> status;
};
struct UpdateRequestDone {
  bool success = false;
  std::string message;  // the success message or the error message
};
struct SigninCopyDone {
  SigninCopyOutcome outcome;
};
struct UpdateAvailable {
  Version version;
};
struct UpdateFailed {
  std::string message;
};
// A load of a window's page ended and replaced what the window showed: `page` is the address
// it brought, none when an error page shows instead. Stopped navigations are not reported.
struct PageLoaded {
  WindowId window = 0;
  std::optional<std::string> page;
};
// How far the app's own update has come, for the person waiting on it; the installer thread posts
// a few a second at most, and UpdateFailed instead of the end when it fails.
struct UpdateProgress {
  enum class Stage { Checking, Downloading, Ended };
  Stage stage = Stage::Checking;
  std::uint64_t received = 0;           // bytes of the setup, while downloading
  std::optional<std::uint64_t> length;  // the setup's size as the site announced it, if it did
  bool operator==(const UpdateProgress&) const = default;
};

}  // namespace event

// Everything other threads may tell the main thread. The tag of a kind is its position here,
// so the order of this list must not change.
using ApplicationEvent =
    std::variant<event::ShowMainWindow, event::ServiceRunning, event::LocalKeyChanged, event::ServiceDidNotStart,
                 event::SignInCheck, event::ServiceStopped, event::QuitFailed, event::TitleChanged,
                 event::PageMessage, event::OpenInBrowser, event::OpenPcWindow, event::KeysRequested,
                 event::FullScreenRequested, event::RunScript, event::KeyTimersChanged, event::ControlChanged,
                 event::DisconnectFailed, event::MenuCommand, event::TrayIconEvent, event::SmokePageLoaded,
                 event::SmokeTimedOut, event::WebViewProcessFailed, event::UpdateStatusChanged,
                 event::UpdateRequestDone, event::SigninCopyDone, event::UpdateAvailable, event::UpdateFailed,
                 event::PageLoaded, event::UpdateProgress>;

static_assert(std::variant_size_v<ApplicationEvent> == 29);

// Window events that the windowing layer reports for the main window or a PC window.
struct WindowEvent {
  enum class Kind { Moved, Resized, CloseRequested, Focused };
  WindowId window = 0;
  Kind kind = Kind::Moved;
  bool focused = false;  // only for Focused
};

// The loop woke because the deadline it waited for has passed.
struct DeadlinePassed {};

// The Windows session is ending (sign-out, restart, shut-down), or an installer's Restart
// Manager is closing the app to replace its files. Reported by the windowing layer, like
// window events, rather than posted by other threads.
struct SessionEnd {
  bool closing_app = false;  // the Restart Manager's close, not the end of the session
};

// Something asked the whole program to close: `taskkill` without /f, or the Restart Manager
// after WM_ENDSESSION, posts WM_CLOSE to every top-level window, the hidden ones included.
// Reported by the windowing layer for a hidden window of ours; a close of the main window or a
// PC window stays a window event.
struct ProgramCloseRequested {};

// The taskbar was created: Explorer came up after sign-in or restarted, and knows no icons.
struct TaskbarCreated {};

// A window's web view could not be built after all: the platform said so only after the
// window had been made. Posted by the web view's handler for the window it names.
struct WebViewBuildFailed {
  WindowId window = 0;
  std::string message;
};

// One thing the main loop hands to its handler.
using LoopInput = std::variant<ApplicationEvent, WindowEvent, DeadlinePassed, SessionEnd, TaskbarCreated,
                               WebViewBuildFailed, LocalAnswer, ProgramCloseRequested>;

}  // namespace kestal
