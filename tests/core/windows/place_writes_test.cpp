// Place saves handed to a writing thread: the save returns at once, reads see what is on its
// way, and the files end as the saves had written them.
#include "windows/place_writes.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/fakes.h"
#include "core/windows/fake_place_files.h"
#include "windows/place_store.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::FakePlaceFiles;
using test::RecordingLog;

const FilePath dir = "/appdata/Kestal";
const FilePath main_file = dir / "main-window.txt";
const FilePath pc_file = dir / "pc-window.txt";
const FilePath pcs_file = dir / "pc-windows.txt";

WindowGeometry normal(std::int32_t x, std::int32_t y) { return WindowGeometry{false, false, false, x, y, 800, 600, 1}; }

// A disk that takes its time, read by the test only once the writes are done.
class SlowPlaceFiles final : public PlaceFileSystem {
 public:
  explicit SlowPlaceFiles(const FilePath& folder) { inner_.folders.insert(folder); }
  std::optional<std::string> read_file(const FilePath& file) override {
    const std::lock_guard lock(mutex_);
    return inner_.read_file(file);
  }
  bool is_directory(const FilePath& folder) override {
    const std::lock_guard lock(mutex_);
    return inner_.is_directory(folder);
  }
  std::optional<FileError> write_flushed(const FilePath& file, std::string_view content) override {
    std::this_thread::sleep_for(20ms);
    const std::lock_guard lock(mutex_);
    return inner_.write_flushed(file, content);
  }
  std::optional<FileError> replace(const FilePath& from, const FilePath& to) override {
    const std::lock_guard lock(mutex_);
    return inner_.replace(from, to);
  }
  void remove(const FilePath& file) override {
    const std::lock_guard lock(mutex_);
    inner_.remove(file);
  }
  std::string disk_text(const FilePath& file) {
    const std::lock_guard lock(mutex_);
    const auto found = inner_.disk.find(file);
    return found == inner_.disk.end() ? "" : found->second;
  }
 private:
  std::mutex mutex_;
  FakePlaceFiles inner_;
};

// The writing threads are held until the test lets them run.
class PlaceWritesTest : public ::testing::Test {
 protected:
  PlaceWritesTest() { files.folders.insert(dir); }
  void run_writers() {
    auto started = std::move(writers);
    writers.clear();
    for (auto& writer : started) writer();
  }

  FakePlaceFiles files;
  RecordingLog log;
  std::vector<std::function<void()>> writers;
  // A writer that waits for no more work, so that running it here returns.
  PlaceWrites writes{files, log, [this](std::function<void()> work) { writers.push_back(std::move(work)); }, 0ms};
  PlaceStore store{files, dir, log, &writes};
};

TEST_F(PlaceWritesTest, SavesReturnBeforeTheDiskAndLaterSavesBuildOnWhatIsOnItsWay) {
  files.disk[pcs_file] = "old 5 5 900 700 0\n";
  store.save_pc_place("pc1", normal(10, 20), false);
  store.save_pc_place("pc2", normal(30, 40), true);
  store.save_main_place(normal(50, 60));
  store.save_main_place(normal(70, 80));
  EXPECT_EQ(files.writes, 0) << "nothing written on the saving thread";
  EXPECT_EQ(writers.size(), 1u) << "one writer keeps the files' writes in order";

  // What is on its way is what the next save and the next window's place read.
  const int reads = files.reads;
  EXPECT_EQ(store.read_main_place(), parse_place("70 80 800 600 0"));
  EXPECT_EQ(store.read_pc_place(), parse_place("30 40 800 600 0"));
  EXPECT_EQ(store.read_pc_places().size(), 3u);
  EXPECT_EQ(files.reads, reads) << "a file with a write on its way is not read";

  run_writers();
  EXPECT_EQ(files.disk.at(pcs_file), "pc2 30 40 800 600 0\npc1 10 20 800 600 0\nold 5 5 900 700 0\n");
  EXPECT_EQ(files.disk.at(pc_file), "30 40 800 600 0");
  EXPECT_EQ(files.disk.at(main_file), "70 80 800 600 0");
  EXPECT_FALSE(writes.pending(main_file));
  EXPECT_TRUE(writes.wait_until_written(0ms));
  EXPECT_TRUE(log.lines.empty());

  // Once written, the files are read again, and a new save starts a new writer.
  files.disk[main_file] = "1 2 800 600 0";
  EXPECT_EQ(store.read_main_place(), parse_place("1 2 800 600 0"));
  store.save_main_place(normal(3, 4));
  EXPECT_EQ(writers.size(), 1u);
  EXPECT_FALSE(writes.wait_until_written(0ms));
  run_writers();
  EXPECT_EQ(files.disk.at(main_file), "3 4 800 600 0");
}

TEST_F(PlaceWritesTest, AFailedWriteIsLoggedByTheWriterWithTheSavesLine) {
  files.write_error = "Access is denied. (error 5)";
  store.save_main_place(normal(50, 60));
  store.save_pc_place("pc1", normal(10, 20), true);
  EXPECT_TRUE(log.lines.empty());
  run_writers();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"window place not saved: Access is denied. (error 5)",
                                                 "PC window place not saved: Access is denied. (error 5)",
                                                 "PC window place not saved: Access is denied. (error 5)"}));
  // As after a failed save on the spot, the next save tries again from what the disk holds.
  EXPECT_FALSE(store.read_main_place());
  files.write_error.reset();
  store.save_main_place(normal(50, 60));
  run_writers();
  EXPECT_EQ(files.disk.at(main_file), "50 60 800 600 0");
}

// The session's end and the end of the run wait for the writes on their way.
TEST(PlaceWritesThreads, TheEndWaitsForTheWritesOnTheirWay) {
  for (const bool session_end : {true, false}) {
    SCOPED_TRACE(session_end ? "the session's end" : "the end of the run");
    SlowPlaceFiles files(dir);
    RecordingLog log;
    {
      PlaceWrites writes(files, log, [](std::function<void()> work) { std::thread(std::move(work)).detach(); });
      PlaceStore store(files, dir, log, &writes);
      for (int x = 0; x < 5; ++x) store.save_main_place(normal(x, 0));
      if (session_end) {
        store.finish_writes();
        EXPECT_EQ(files.disk_text(main_file), "4 0 800 600 0");
      }
    }
    EXPECT_EQ(files.disk_text(main_file), "4 0 800 600 0");
  }
}

}  // namespace
}  // namespace kestal
