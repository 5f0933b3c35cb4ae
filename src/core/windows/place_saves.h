#pragma once
#include <chrono>
#include <optional>
#include <vector>

#include "ground/app_state.h"
#include "ground/window_id.h"
#include "windows/place_store.h"

namespace kestal {

// A drag or a resize is saved once it has rested this long, not once per pixel.
inline constexpr std::chrono::seconds place_save_delay{1};

// The windows whose places are to be saved now, in saving order: PC windows in list order, then
// the main window slot.
struct DuePlaces {
  std::vector<WindowId> pc_windows;
  bool main_window = false;
};

// How the window layer reports a window's state; none when the window is gone.
class WindowGeometrySource {
 public:
  virtual ~WindowGeometrySource() = default;
  virtual std::optional<WindowGeometry> geometry(WindowId window) = 0;
};

// A Moved or Resized event: the window's place is saved one second after the last of them.
void mark_moved(AppState& state, WindowId window, std::chrono::steady_clock::time_point now);

// When the deadline has passed: the dirty windows that still exist, which are then forgotten
// with the deadline. None before that.
std::optional<DuePlaces> take_due_places(AppState& state, std::chrono::steady_clock::time_point now);

// Every place still waiting for its deadline, at once: the session is ending and the process
// will not live to see the deadline.
DuePlaces take_pending_places(AppState& state);

// Saves the places taken above; windows closed in the meantime are skipped.
void save_places(const DuePlaces& due, const AppState& state, PlaceStore& store, WindowGeometrySource& windows);

}  // namespace kestal
