/*
 * Checks how window moves become saved places. mark_moved notes a window as dirty and sets the
 * deadline one second ahead; take_due_places, or take_pending_places at the end of a session,
 * empties that state and returns window ids; save_places then asks for each window's geometry and
 * passes it to the store. The ids are looked up again at that last step, so a window may close in
 * between.
 */
#include "windows/place_saves.h"

#include <gtest/gtest.h>

#include <map>

#include "core/fakes.h"
#include "files/file_system.h"
#include "core/windows/fake_place_files.h"
#include "core/windows/window_fakes.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::fake_window;

const FilePath dir = "/appdata/Kestal";
const auto t0 = std::chrono::steady_clock::time_point{} + 1000h;

class FakeGeometry final : public WindowGeometrySource {
 public:
  std::optional<WindowGeometry> geometry(WindowId window) override {
    // Noted before the lookup, so the list also shows questions about windows that are gone.
    asked.push_back(window);
    const auto found = windows.find(window);
    if (found == windows.end()) return std::nullopt;
    return found->second;
  }
  std::map<WindowId, WindowGeometry> windows;
  std::vector<WindowId> asked;
};

WebWindow pc_window(WindowId id, std::optional<std::string> pid) {
  WebWindow window = fake_window(id);
  window.pid = std::move(pid);
  return window;
}

class PlaceSavesTest : public ::testing::Test {
 protected:
  PlaceSavesTest() {
    files.folders.insert(dir);
    state.main_window = fake_window(1);
    // Window 20 stands before window 10, so a result in list order differs from one in id order or
    // in the order of the moves.
    state.pc_windows.push_back(pc_window(20, "b"));
    state.pc_windows.push_back(pc_window(10, "a"));
    // The x position is 100 plus the id, so a saved line tells its window: 110 is window 10, 101
    // the main window.
    for (WindowId id : {1, 10, 20}) geometry.windows[id] = WindowGeometry{false, false, false, 100 + int(id), 50, 1000, 700, 1};
  }
  AppState state;
  test::FakePlaceFiles files;
  test::RecordingLog log;
  // Holds on to files and log, so it has to stay declared after them.
  PlaceStore store{files, dir, log};
  FakeGeometry geometry;
};

TEST_F(PlaceSavesTest, EveryMoveReArmsTheOneSecondDeadline) {
  mark_moved(state, 10, t0);
  EXPECT_EQ(state.place_save_deadline, t0 + 1s);
  EXPECT_EQ(take_due_places(state, t0 + 900ms), std::nullopt);
  mark_moved(state, 1, t0 + 900ms);
  mark_moved(state, 10, t0 + 950ms);
  // Window 10 moved twice but is listed once, at its first position. The last move, at 950 ms,
  // puts the deadline at 1950 ms, and reaching it exactly is enough.
  EXPECT_EQ(state.dirty_windows, (std::vector<WindowId>{10, 1}));
  EXPECT_EQ(take_due_places(state, t0 + 1s), std::nullopt);
  EXPECT_EQ(take_due_places(state, t0 + 1949ms), std::nullopt);

  const auto due = take_due_places(state, t0 + 1950ms);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->pc_windows, (std::vector<WindowId>{10}));
  EXPECT_TRUE(due->main_window);
  EXPECT_TRUE(state.dirty_windows.empty());
  EXPECT_EQ(state.place_save_deadline, std::nullopt);
  EXPECT_EQ(take_due_places(state, t0 + 10s), std::nullopt);
}

TEST_F(PlaceSavesTest, DuePlacesFollowTheListOrderAndSkipClosedWindows) {
  // Window 99 is in no list and is dropped when the places are taken.
  for (WindowId id : {10, 99, 1, 20}) mark_moved(state, id, t0);
  state.main_window.reset();
  const auto due = take_due_places(state, t0 + 1s);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->pc_windows, (std::vector<WindowId>{20, 10}));
  EXPECT_FALSE(due->main_window);
}

TEST_F(PlaceSavesTest, SavesEachDueWindowIntoItsFile) {
  for (WindowId id : {10, 1}) mark_moved(state, id, t0);
  save_places(*take_due_places(state, t0 + 1s), state, store, geometry);
  EXPECT_EQ(files.disk[dir / "pc-windows.txt"], "a 110 50 1000 700 0\n");
  EXPECT_EQ(files.disk[dir / "main-window.txt"], "101 50 1000 700 0");
  EXPECT_FALSE(files.disk.contains(dir / "pc-window.txt"));  // only a close sets the last closed place
  // The PC windows are asked about before the main window.
  EXPECT_EQ(geometry.asked, (std::vector<WindowId>{10, 1}));
}

TEST_F(PlaceSavesTest, AWindowClosedAfterItsPlaceWasTakenIsSkipped) {
  for (WindowId id : {10, 20, 1}) mark_moved(state, id, t0);
  const auto due = take_due_places(state, t0 + 1s);
  // Window 20 is missing from the state, while the main window is still in it but has no geometry;
  // either one is enough to skip the save.
  state.pc_windows.erase(state.pc_windows.begin());  // window 20 closes
  geometry.windows.erase(1);                          // the main window is already gone in the window layer
  save_places(*due, state, store, geometry);
  EXPECT_EQ(files.disk[dir / "pc-windows.txt"], "a 110 50 1000 700 0\n");
  EXPECT_FALSE(files.disk.contains(dir / "main-window.txt"));
}

TEST_F(PlaceSavesTest, EndingTheSessionWritesPendingPlacesBeforeTheirDeadline) {
  mark_moved(state, 20, t0);
  mark_moved(state, 1, t0 + 500ms);
  // Ignores the deadline, which is 1.5 s after t0 here. With nothing pending it returns an empty
  // result rather than nullopt, as the second call shows.
  const DuePlaces pending = take_pending_places(state);
  EXPECT_EQ(pending.pc_windows, (std::vector<WindowId>{20}));
  EXPECT_TRUE(pending.main_window);
  EXPECT_EQ(state.place_save_deadline, std::nullopt);
  save_places(pending, state, store, geometry);
  EXPECT_EQ(files.disk[dir / "pc-windows.txt"], "b 120 50 1000 700 0\n");
  EXPECT_EQ(files.disk[dir / "main-window.txt"], "101 50 1000 700 0");

  const DuePlaces nothing = take_pending_places(state);
  EXPECT_TRUE(nothing.pc_windows.empty());
  EXPECT_FALSE(nothing.main_window);
}

}  // namespace
}  // namespace kestal
