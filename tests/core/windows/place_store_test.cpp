#include "windows/place_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/fakes.h"
#include "files/file_system.h"
#include "core/windows/fake_place_files.h"

namespace kestal {
namespace {

using test::FakePlaceFiles;
using test::PowerCut;
using test::RecordingLog;

const FilePath dir = "/appdata/Kestal";
const FilePath main_file = dir / "main-window.txt";
const FilePath pc_file = dir / "pc-window.txt";
const FilePath pcs_file = dir / "pc-windows.txt";
const std::vector<MonitorRect> one_monitor{{0, 0, 1920, 1080}};

WindowGeometry normal(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale = 1) {
  return WindowGeometry{false, false, false, x, y, w, h, scale};
}

WindowGeometry maximized() {
  WindowGeometry g = normal(-8, -8, 1920, 1050);
  g.maximized = true;
  return g;
}

class PlaceStoreTest : public ::testing::Test {
 protected:
  PlaceStoreTest() { files.folders.insert(dir); }
 public:
  // Reached through `store`, so that the tests read as they would with the store itself.
  // The store reads the files when it is made: on first use, or again after a restart.
  PlaceStore* operator->() {
    if (!made) made.emplace(files, dir, log);
    return &*made;
  }
  void restart() { made.reset(); }

 protected:
  FakePlaceFiles files;
  RecordingLog log;
  std::optional<PlaceStore> made;
  PlaceStoreTest& store = *this;
};

TEST_F(PlaceStoreTest, ReadsNothingFromMissingCorruptOrTruncatedFiles) {
  const struct {
    const char* content;  // nullptr: no file
    bool unreadable;
    std::optional<WindowPlace> place;
  } cases[] = {
      {"96 64 1200 820 0", false, WindowPlace{96, 64, 1200, 820, false}},
      {nullptr, false, std::nullopt},
      {"96 64 1200 820 0", true, std::nullopt},
      {"96 64 12", false, std::nullopt},
      {"", false, std::nullopt},
      {"96 64 1200 820 \xff", false, std::nullopt},
      {"\xef\xbb\xbf" "96 64 1200 820 0", false, std::nullopt},  // a byte-order mark is no white space
  };
  for (const auto& c : cases) {
    files.disk.clear();
    files.unreadable.clear();
    if (c.content) files.disk[main_file] = c.content;
    if (c.unreadable) files.unreadable.insert(main_file);
    restart();
    EXPECT_EQ(store->read_main_place(), c.place) << (c.content ? c.content : "(none)");
  }
}

TEST_F(PlaceStoreTest, WithoutADataDirectoryNothingIsReadOrWritten) {
  PlaceStore homeless{files, std::nullopt, log};
  files.disk[main_file] = "96 64 1200 820 0";
  files.disk[pc_file] = "96 64 1200 820 0";
  EXPECT_EQ(homeless.read_main_place(), std::nullopt);
  EXPECT_EQ(homeless.choose_pc_place("7", 0, one_monitor), std::nullopt);
  homeless.save_main_place(normal(1, 2, 1000, 900));
  homeless.save_pc_place("7", normal(1, 2, 1000, 900), true);
  EXPECT_EQ(files.reads, 0);
  EXPECT_EQ(files.disk.size(), 2u);
  EXPECT_EQ(files.disk[main_file], "96 64 1200 820 0");
}

TEST_F(PlaceStoreTest, ChoosesTheOwnPlaceThenTheCascadeThenNothing) {
  const std::vector<MonitorRect> mixed{{0, 0, 1920, 1080}, {-2560, -300, 2560, 1440}};
  const struct {
    const char* pcs;   // pc-windows.txt, nullptr: none
    const char* last;  // pc-window.txt, nullptr: none
    std::optional<std::string_view> pid;
    std::size_t open;
    std::vector<MonitorRect> monitors;
    std::optional<WindowPlace> chosen;
  } cases[] = {
      {"7 100 100 1000 700 1\n", "10 10 900 600 0", "7", 3, one_monitor, WindowPlace{100, 100, 1000, 700, true}},
      {"7 100 100 1000 700 1\n", "10 10 900 600 0", "8", 0, one_monitor, WindowPlace{10, 10, 900, 600, false}},
      {"7 100 100 1000 700 1\n", "10 10 900 600 0", std::nullopt, 1, one_monitor, WindowPlace{42, 42, 900, 600, false}},
      {nullptr, "10 10 900 600 1", std::nullopt, 2, one_monitor, WindowPlace{74, 74, 900, 600, true}},
      {nullptr, "10 10 900 600 0", std::nullopt, 8, one_monitor, WindowPlace{266, 266, 900, 600, false}},
      {nullptr, "10 10 900 600 0", std::nullopt, 50, one_monitor, WindowPlace{266, 266, 900, 600, false}},
      // The PC's own place is on a monitor that went away: the last closed window's place is used.
      {"7 -2000 0 1000 700 0\n", "10 10 900 600 0", "7", 0, one_monitor, WindowPlace{10, 10, 900, 600, false}},
      {"7 -2000 0 1000 700 0\n", "10 10 900 600 0", "7", 0, mixed, WindowPlace{-2000, 0, 1000, 700, false}},
      {"7 -2000 0 1000 700 0\n", "-2000 -300 900 600 0", "7x", 1, mixed, WindowPlace{-1968, -268, 900, 600, false}},
      // The cascade pushes the place off the monitor's title-bar room.
      {nullptr, "1700 0 900 600 0", std::nullopt, 1, one_monitor, std::nullopt},
      {nullptr, "1700 0 900 600 0", std::nullopt, 0, one_monitor, WindowPlace{1700, 0, 900, 600, false}},
      {"7 100 100 1000 700 1\n", nullptr, "8", 0, one_monitor, std::nullopt},
      {"7 100 100 1000 700 1\n", "garbage", "8", 0, one_monitor, std::nullopt},
  };
  for (const auto& c : cases) {
    files.disk.clear();
    if (c.pcs) files.disk[pcs_file] = c.pcs;
    if (c.last) files.disk[pc_file] = c.last;
    restart();
    EXPECT_EQ(store->choose_pc_place(c.pid, c.open, c.monitors), c.chosen)
        << (c.pcs ? c.pcs : "-") << " | " << (c.last ? c.last : "-") << " | open " << c.open;
  }
}

// A window flush with a monitor's edge or snapped to one half of it has its outer corner
// outside the monitor by the invisible border, at that monitor's scale.
TEST_F(PlaceStoreTest, ChoosesPlacesByTheFrameAPersonSees) {
  const std::vector<MonitorRect> desk{{0, 0, 1920, 1080, {7, 0, 7, 7}}, {1920, -200, 2560, 1440, {11, 0, 11, 11}}};
  const struct {
    const char* what;
    const char* pcs;
    const char* last;
    std::optional<std::string_view> pid;
    std::size_t open;
    std::optional<WindowPlace> chosen;
  } cases[] = {
      {"its own place, snapped left on the primary", "7 -7 0 960 1040 0\n", "10 10 900 600 0", "7", 0,
       WindowPlace{-7, 0, 960, 1040, false}},
      {"its own place, snapped left on the second", "7 1909 -200 1280 1380 0\n", "10 10 900 600 0", "7", 0,
       WindowPlace{1909, -200, 1280, 1380, false}},
      {"its own place, snapped right on the second", "7 3189 -200 1280 1380 0\n", "10 10 900 600 0", "7", 0,
       WindowPlace{3189, -200, 1280, 1380, false}},
      {"its own place, flush top on the second", "7 2500 -200 1000 700 0\n", "10 10 900 600 0", "7", 0,
       WindowPlace{2500, -200, 1000, 700, false}},
      {"the last closed one, flush left on the primary", nullptr, "-7 300 900 600 0", std::nullopt, 0,
       WindowPlace{-7, 300, 900, 600, false}},
      {"the last closed one, snapped left on the second", nullptr, "1909 -200 1280 1380 0", std::nullopt, 0,
       WindowPlace{1909, -200, 1280, 1380, false}},
      {"its own place runs left of the second's visible edge", "7 1908 -200 1280 1380 0\n", "-7 0 900 600 0", "7", 0,
       WindowPlace{-7, 0, 900, 600, false}},
  };
  for (const auto& c : cases) {
    files.disk.clear();
    if (c.pcs) files.disk[pcs_file] = c.pcs;
    if (c.last) files.disk[pc_file] = c.last;
    restart();
    EXPECT_EQ(store->choose_pc_place(c.pid, c.open, desk), c.chosen) << c.what;
  }
}

TEST_F(PlaceStoreTest, CascadeSaturatesInsteadOfWrapping) {
  files.disk[pc_file] = "2147483600 0 900 600 0";
  const std::vector<MonitorRect> everywhere{{2147483000, 0, 4294967295u, 4294967295u}};
  EXPECT_EQ(store->choose_pc_place(std::nullopt, 3, everywhere), (WindowPlace{2147483647, 96, 900, 600, false}));
}

TEST_F(PlaceStoreTest, SavesTheMainWindowInLogicalPixelsAtItsMonitorsScale) {
  const struct {
    WindowGeometry window;
    const char* stored;  // nullptr: no file
    const char* written;  // nullptr: the file stays as it was
  } cases[] = {
      {normal(96, 64, 1200, 820), nullptr, "96 64 1200 820 0"},
      {normal(-2400, 100, 1800, 1230, 1.5), nullptr, "-2400 100 1200 820 0"},  // on a 150 % monitor left of the primary
      {normal(3000, 0, 2401, 1640, 2), "0 0 1200 820 0", "3000 0 1201 820 0"},
      {normal(96, 64, 1200, 820), "96 64 1200 820 0", nullptr},
      {normal(96, 64, 1801, 1230, 1.5), "96 64 1200 820 0", "96 64 1201 820 0"},  // 1200.67 is not 1200
      {maximized(), "96 64 1200 820 0", "96 64 1200 820 1"},
      {maximized(), "96 64 1200 820 1", nullptr},
      {maximized(), nullptr, nullptr},
      {maximized(), "broken", nullptr},
      {WindowGeometry{true, false, false, 0, 0, 1920, 1080, 1}, "96 64 1200 820 0", nullptr},
      {WindowGeometry{false, true, false, -32000, -32000, 160, 28, 1}, "96 64 1200 820 0", nullptr},
  };
  for (const auto& c : cases) {
    files.disk.clear();
    if (c.stored) files.disk[main_file] = c.stored;
    restart();
    store->save_main_place(c.window);
    const char* expected = c.written ? c.written : c.stored;
    if (expected)
      EXPECT_EQ(files.disk[main_file], expected) << (c.stored ? c.stored : "-");
    else
      EXPECT_FALSE(files.disk.contains(main_file));
    EXPECT_FALSE(files.disk.contains(dir / "main-window.txt.new"));
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlaceStoreTest, AWidthThatOnlyRoundsToTheStoredOneIsStillWritten) {
  files.disk[main_file] = "96 64 1200 820 0";
  store->save_main_place(normal(96, 64, 1504, 1025, 1.25));  // 1203.2 × 820
  EXPECT_EQ(files.disk[main_file], "96 64 1203 820 0");
  files.disk[main_file] = "96 64 1200 820 0";
  restart();
  const int before = files.writes;
  store->save_main_place(normal(96, 64, 3601, 2460, 3));  // 1200.33: differs as a float
  EXPECT_EQ(files.writes, before + 1);
  EXPECT_EQ(files.disk[main_file], "96 64 1200 820 0");
}

TEST_F(PlaceStoreTest, SavesAPcWindowUnderItsPidAndAsTheLastClosedOne) {
  files.disk[pcs_file] = "a 1 1 1000 700 0\n7 5 5 1000 700 0\n";
  store->save_pc_place("7", normal(200, 100, 1280, 800), false);
  EXPECT_EQ(files.disk[pcs_file], "7 200 100 1280 800 0\na 1 1 1000 700 0\n");
  EXPECT_FALSE(files.disk.contains(pc_file));

  store->save_pc_place("7", normal(200, 100, 1280, 800), true);
  EXPECT_EQ(files.disk[pcs_file], "7 200 100 1280 800 0\na 1 1 1000 700 0\n");
  EXPECT_EQ(files.disk[pc_file], "200 100 1280 800 0");

  store->save_pc_place(std::nullopt, normal(10, 20, 900, 600), true);
  EXPECT_EQ(files.disk[pc_file], "10 20 900 600 0");
  EXPECT_EQ(files.disk[pcs_file], "7 200 100 1280 800 0\na 1 1 1000 700 0\n");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlaceStoreTest, AnUnchangedPcPlaceLeavesTheListAlone) {
  files.disk[pcs_file] = "a 1 1 1000 700 0\n7 5 5 1000 700 0\n";
  files.write_error = "Access is denied. (error 5)";
  store->save_pc_place("7", normal(5, 5, 1000, 700), false);
  EXPECT_TRUE(log.lines.empty());  // nothing was written, so nothing could fail
  EXPECT_EQ(files.disk[pcs_file], "a 1 1 1000 700 0\n7 5 5 1000 700 0\n");
}

TEST_F(PlaceStoreTest, AMaximizedPcWindowKeepsTheRestoredPlaceItFinds) {
  const struct {
    std::optional<std::string_view> pid;
    const char* pcs;
    const char* last;
    const char* pcs_after;  // nullptr: no such file
    const char* last_after;
  } cases[] = {
      // no entry for the pid and no pc-window.txt: nothing at all
      {"7", "a 1 1 1000 700 0\n", nullptr, "a 1 1 1000 700 0\n", nullptr},
      {"7", nullptr, nullptr, nullptr, nullptr},
      {"7", "7 5 5 1000 700 0\n", nullptr, "7 5 5 1000 700 1\n", "5 5 1000 700 1"},
      {"7", nullptr, "9 9 900 600 0", "7 9 9 900 600 1\n", "9 9 900 600 1"},
      {std::nullopt, "7 5 5 1000 700 0\n", "9 9 900 600 0", "7 5 5 1000 700 0\n", "9 9 900 600 1"},
  };
  for (const auto& c : cases) {
    files.disk.clear();
    if (c.pcs) files.disk[pcs_file] = c.pcs;
    if (c.last) files.disk[pc_file] = c.last;
    restart();
    store->save_pc_place(c.pid, maximized(), true);
    if (c.pcs_after)
      EXPECT_EQ(files.disk[pcs_file], c.pcs_after);
    else
      EXPECT_FALSE(files.disk.contains(pcs_file));
    if (c.last_after)
      EXPECT_EQ(files.disk[pc_file], c.last_after);
    else
      EXPECT_FALSE(files.disk.contains(pc_file));
  }
}

TEST_F(PlaceStoreTest, APidThatCannotBeStoredOnlyUpdatesTheLastClosedPlace) {
  store->save_pc_place("a b", normal(10, 20, 900, 600), true);
  EXPECT_FALSE(files.disk.contains(pcs_file));
  EXPECT_EQ(files.disk[pc_file], "10 20 900 600 0");
}

TEST_F(PlaceStoreTest, TheThirtyThirdPcDropsTheLeastRecentlySaved) {
  for (int i = 0; i < 33; ++i) store->save_pc_place("pc" + std::to_string(i), normal(i, i, 1000, 700), false);
  const auto places = store->read_pc_places();
  ASSERT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front().key, "pc32");
  EXPECT_EQ(places.back().key, "pc1");
}

TEST_F(PlaceStoreTest, WriteFailuresAreLoggedAndTheNextSaveTriesAgain) {
  files.disk[pc_file] = "1 1 1000 700 0";
  files.write_error = "Access is denied. (error 5)";
  store->save_main_place(normal(96, 64, 1200, 820));
  store->save_pc_place("7", normal(96, 64, 1200, 820), true);
  files.write_error.reset();
  files.replace_error = "The process cannot access the file because it is being used by another process. (error 32)";
  store->save_main_place(normal(96, 64, 1200, 820));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "window place not saved: Access is denied. (error 5)",
                           "PC window place not saved: Access is denied. (error 5)",
                           "PC window place not saved: Access is denied. (error 5)",
                           "window place not saved: The process cannot access the file because it is being used by "
                           "another process. (error 32)",
                       }));
  EXPECT_EQ(files.disk[pc_file], "1 1 1000 700 0");
  EXPECT_EQ(files.disk.size(), 1u);  // no temporary file is left behind

  files.replace_error.reset();
  store->save_main_place(normal(96, 64, 1200, 820));
  EXPECT_EQ(files.disk[main_file], "96 64 1200 820 0");
}

TEST_F(PlaceStoreTest, AMissingDataDirectoryIsNeitherCreatedNorWrittenInto) {
  files.folders.clear();
  store->save_main_place(normal(96, 64, 1200, 820));
  store->save_pc_place("7", normal(96, 64, 1200, 820), true);
  EXPECT_TRUE(files.disk.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlaceStoreTest, APowerCutAtAnyStepOfASaveLeavesTheOldPlaceReadable) {
  for (const bool mid_write : {true, false}) {
    files.disk.clear();
    files.disk[main_file] = "96 64 1200 820 0";
    files.disk[pcs_file] = "7 5 5 1000 700 0\n";
    restart();
    files.cut_power_mid_write = mid_write;
    files.cut_power_before_rename = !mid_write;
    EXPECT_THROW(store->save_main_place(normal(500, 300, 1000, 700)), PowerCut);
    EXPECT_THROW(store->save_pc_place("8", normal(500, 300, 1000, 700), false), PowerCut);

    files.cut_power_mid_write = files.cut_power_before_rename = false;
    RecordingLog after_log;
    PlaceStore after_restart{files, dir, after_log};
    EXPECT_EQ(after_restart.read_main_place(), (WindowPlace{96, 64, 1200, 820, false}));
    EXPECT_EQ(after_restart.read_pc_places().size(), 1u);

    // The half-written temporary file left by the cut is simply written over.
    after_restart.save_main_place(normal(500, 300, 1000, 700));
    EXPECT_EQ(after_restart.read_main_place(), (WindowPlace{500, 300, 1000, 700, false}));
    EXPECT_FALSE(files.disk.contains(dir / "main-window.txt.new"));
    EXPECT_TRUE(after_log.lines.empty());
  }
}

}  // namespace
}  // namespace kestal
