#include "windows/place_saves.h"

#include <algorithm>

namespace kestal {
namespace {

bool contains(const std::vector<WindowId>& ids, WindowId id) { return std::ranges::find(ids, id) != ids.end(); }

DuePlaces take_all(AppState& state) {
  DuePlaces due;
  for (const WebWindow& window : state.pc_windows)
    if (contains(state.dirty_windows, window.id())) due.pc_windows.push_back(window.id());
  const auto main_id = state.main_window_id();
  due.main_window = main_id && contains(state.dirty_windows, *main_id);
  state.dirty_windows.clear();
  state.place_save_deadline.reset();
  return due;
}

}  // namespace

void mark_moved(AppState& state, WindowId window, std::chrono::steady_clock::time_point now) {
  if (!contains(state.dirty_windows, window)) state.dirty_windows.push_back(window);
  state.place_save_deadline = now + place_save_delay;
}

std::optional<DuePlaces> take_due_places(AppState& state, std::chrono::steady_clock::time_point now) {
  if (!state.place_save_deadline || now < *state.place_save_deadline) return std::nullopt;
  return take_all(state);
}

DuePlaces take_pending_places(AppState& state) { return take_all(state); }

void save_places(const DuePlaces& due, const AppState& state, PlaceStore& store, WindowGeometrySource& windows) {
  for (WindowId id : due.pc_windows) {
    const auto window = std::ranges::find_if(state.pc_windows, [&](const WebWindow& w) { return w.id() == id; });
    if (window == state.pc_windows.end()) continue;
    if (const auto geometry = windows.geometry(id))
      store.save_pc_place(window->pid ? std::optional<std::string_view>(*window->pid) : std::nullopt, *geometry,
                          false);
  }
  if (due.main_window) {
    if (const auto id = state.main_window_id())
      if (const auto geometry = windows.geometry(*id)) store.save_main_place(*geometry);
  }
}

}  // namespace kestal
