/*
 * Applies window events to the state and gets moved windows' places saved. A move or resize only
 * marks the window with the time; one of the two save functions later takes the marked places and
 * reads the geometry through OpenWindowGeometry, so what is stored is the position at saving time.
 */
#include "windows/window_events.h"

#include "windows/main_window.h"
#include "windows/pc_windows.h"
#include "windows/place_saves.h"

namespace kestal {
namespace {

// The windows' own geometry, as the window layer reports it now.
class OpenWindowGeometry final : public WindowGeometrySource {
 public:
  explicit OpenWindowGeometry(AppState& state) : state_(state) {}
  std::optional<WindowGeometry> geometry(WindowId id) override {
    const WebWindow* window = find_window(state_, id);
    // No geometry for a window that has gone or holds no platform window.
    if (!window || !window->window) return std::nullopt;
    return window->window->geometry();
  }

 private:
  AppState& state_;
};

}  // namespace

bool handle_window_event(WindowScope& w, const WindowEvent& event) {
  if (!find_window(w.state, event.window)) return false;
  switch (event.kind) {
    case WindowEvent::Kind::Moved:
    case WindowEvent::Kind::Resized:
      mark_moved(w.state, event.window, w.shared.clock.now());
      return false;
    case WindowEvent::Kind::CloseRequested:
      if (w.state.main_window_id() == event.window) {
        close_main_window(w);
        return true;
      }
      // The main window's branch reports a close unconditionally; here the answer is
      // close_pc_window's own.
      return close_pc_window(w, event.window);
    case WindowEvent::Kind::Focused:
      w.ports.keys.window_focus_changed(event.window, event.focused);
      return false;
  }
  return false;
}

void save_due_places(WindowScope& w) {
  const auto due = take_due_places(w.state, w.shared.clock.now());
  if (!due) return;
  OpenWindowGeometry windows(w.state);
  save_places(*due, w.state, w.ports.places, windows);
}

void save_pending_places(WindowScope& w, std::chrono::steady_clock::time_point deadline) {
  const DuePlaces due = take_pending_places(w.state);
  OpenWindowGeometry windows(w.state);
  save_places(due, w.state, w.ports.places, windows);
  // Must follow save_places, so that the wait also covers the writes it has just started.
  w.ports.places.finish_writes(deadline);
}

}  // namespace kestal
