// Place saves handed to a writing thread: the save returns at once, places come from memory,
// the files end as the saves had written them, and a write that outlives the run uses only
// what it owns.
#include "windows/place_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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
 public:
  // Reached through `store`, so that the tests read as they would with the store itself.
  // The store reads the files when it is made, on first use.
  PlaceStore* operator->() {
    if (!made) made.emplace(files, dir, log, &writes);
    return &*made;
  }
  void run_writers() {
    auto started = std::move(writers);
    writers.clear();
    for (auto& writer : started) writer();
  }

  std::shared_ptr<FakePlaceFiles> shared_files = std::make_shared<FakePlaceFiles>();
  std::shared_ptr<RecordingLog> shared_log = std::make_shared<RecordingLog>();
  FakePlaceFiles& files = *shared_files;
  RecordingLog& log = *shared_log;
  std::vector<std::function<void()>> writers;
  // A writer that waits for no more work, so that running it here returns.
  PlaceWrites writes{shared_files, shared_log,
                     [this](std::function<void()> work) { writers.push_back(std::move(work)); }, 0ms};
  std::optional<PlaceStore> made;
  PlaceWritesTest& store = *this;
};

TEST_F(PlaceWritesTest, SavesReturnBeforeTheDiskAndLaterSavesBuildOnWhatIsOnItsWay) {
  files.disk[pcs_file] = "old 5 5 900 700 0\n";
  store->save_pc_place("pc1", normal(10, 20), false);
  store->save_pc_place("pc2", normal(30, 40), true);
  store->save_main_place(normal(50, 60));
  store->save_main_place(normal(70, 80));
  EXPECT_EQ(files.writes, 0) << "nothing written on the saving thread";
  EXPECT_EQ(writers.size(), 1u) << "one writer keeps the files' writes in order";

  // What is on its way is what the next save and the next window's place read.
  const int reads = files.reads;
  const int folder_checks = files.folder_checks;
  EXPECT_EQ(store->read_main_place(), parse_place("70 80 800 600 0"));
  EXPECT_EQ(store->read_pc_place(), parse_place("30 40 800 600 0"));
  EXPECT_EQ(store->read_pc_places().size(), 3u);
  EXPECT_EQ(files.reads, reads) << "a file with a write on its way is not read";
  EXPECT_EQ(files.folder_checks, folder_checks) << "the data folder is looked at by the writer";

  run_writers();
  EXPECT_EQ(files.disk.at(pcs_file), "pc2 30 40 800 600 0\npc1 10 20 800 600 0\nold 5 5 900 700 0\n");
  EXPECT_EQ(files.disk.at(pc_file), "30 40 800 600 0");
  EXPECT_EQ(files.disk.at(main_file), "70 80 800 600 0");
  EXPECT_TRUE(writes.wait_until_written(0ms));
  EXPECT_TRUE(log.lines.empty());

  // Once written, places still come from memory, and a new save starts a new writer.
  files.disk[main_file] = "1 2 800 600 0";
  EXPECT_EQ(store->read_main_place(), parse_place("70 80 800 600 0"));
  EXPECT_EQ(files.reads, reads);
  store->save_main_place(normal(3, 4));
  EXPECT_EQ(writers.size(), 1u);
  EXPECT_FALSE(writes.wait_until_written(0ms));
  run_writers();
  EXPECT_EQ(files.disk.at(main_file), "3 4 800 600 0");
}

TEST_F(PlaceWritesTest, AFailedWriteIsLoggedByTheWriterWithTheSavesLine) {
  files.write_error = "Access is denied. (error 5)";
  store->save_main_place(normal(50, 60));
  store->save_pc_place("pc1", normal(10, 20), true);
  EXPECT_TRUE(log.lines.empty());
  run_writers();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"window place not saved: Access is denied. (error 5)",
                                                 "PC window place not saved: Access is denied. (error 5)",
                                                 "PC window place not saved: Access is denied. (error 5)"}));
  // As after a failed save on the spot, the next save tries again from what the disk holds.
  EXPECT_FALSE(store->read_main_place());
  files.write_error.reset();
  store->save_main_place(normal(50, 60));
  run_writers();
  EXPECT_EQ(files.disk.at(main_file), "50 60 800 600 0");
}

// A save that finds its place already on its way to the disk leaves the file alone; should that
// write then fail, the skipped save is made after all, since the file does not hold its place.
TEST_F(PlaceWritesTest, ASaveSkippedForAWriteOnItsWayIsMadeWhenThatWriteFails) {
  const auto save_main = [this] { store->save_main_place(normal(50, 60)); };
  const auto save_pc = [this] { store->save_pc_place("pc1", normal(10, 20), false); };
  const auto close_pc = [this] { store->save_pc_place(std::nullopt, normal(30, 40), true); };
  const struct {
    const char* name;
    std::function<void()> save;
    FilePath file;
    std::string place;
  } cases[] = {
      {"the main window moved, then closed", save_main, main_file, "50 60 800 600 0"},
      {"a PC window's place saved again before it landed", save_pc, pcs_file, "pc1 10 20 800 600 0\n"},
      {"a PC window closed twice in the same place", close_pc, pc_file, "30 40 800 600 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writers.clear();
    made.reset();
    files.disk.clear();
    log.lines.clear();
    files.disk[c.file] = "old";
    c.save();
    c.save();
    files.next_replace_error = "The process cannot access the file because it is being used by another process. (error 32)";
    run_writers();
    EXPECT_EQ(files.disk.at(c.file), c.place);
    EXPECT_EQ(log.lines.size(), 1u) << "the failed write is still logged";
    EXPECT_EQ(store->read_main_place().has_value(), c.file == main_file) << "memory holds what the disk holds";
  }
}

// The session's end and the end of the run wait for the writes on their way.
TEST(PlaceWritesThreads, TheEndWaitsForTheWritesOnTheirWay) {
  for (const bool session_end : {true, false}) {
    SCOPED_TRACE(session_end ? "the session's end" : "the end of the run");
    auto shared_files = std::make_shared<SlowPlaceFiles>(dir);
    auto shared_log = std::make_shared<RecordingLog>();
    SlowPlaceFiles& files = *shared_files;
    {
      PlaceWrites writes(shared_files, shared_log,
                         [](std::function<void()> work) { std::thread(std::move(work)).detach(); });
      PlaceStore places(files, dir, *shared_log, &writes);
      for (int x = 0; x < 5; ++x) places.save_main_place(normal(x, 0));
      if (session_end) {
        places.finish_writes(std::chrono::steady_clock::now() + 1h);
        EXPECT_EQ(files.disk_text(main_file), "4 0 800 600 0");
      }
    }
    EXPECT_EQ(files.disk_text(main_file), "4 0 800 600 0");
  }
}

TEST_F(PlaceWritesTest, TheWriterFindsAMissingDataFolderAndTheSaveIsForgotten) {
  files.folders.clear();
  store->save_main_place(normal(50, 60));
  EXPECT_EQ(files.folder_checks, 0) << "not on the saving thread";
  run_writers();
  EXPECT_TRUE(files.disk.empty()) << "the folder is never created";
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(store->read_main_place()) << "memory holds what the disk holds";

  // Once the folder is there, the same place is saved.
  files.folders.insert(dir);
  store->save_main_place(normal(50, 60));
  run_writers();
  EXPECT_EQ(files.disk.at(main_file), "50 60 800 600 0");
}

// A disk whose writes wait until the test lets them go, then fail.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool released = false;
};

class BlockedPlaceFiles final : public PlaceFileSystem {
 public:
  explicit BlockedPlaceFiles(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  std::optional<std::string> read_file(const FilePath&) override { return std::nullopt; }
  bool is_directory(const FilePath&) override { return true; }
  std::optional<FileError> write_flushed(const FilePath&, std::string_view) override {
    std::unique_lock lock(gate_->mutex);
    gate_->writing = true;
    gate_->changed.notify_all();
    gate_->changed.wait(lock, [&] { return gate_->released; });
    return FileError{"The device is not ready. (error 21)"};
  }
  std::optional<FileError> replace(const FilePath&, const FilePath&) override { return std::nullopt; }
  void remove(const FilePath&) override {}

 private:
  std::shared_ptr<Gate> gate_;
};

class CountingLog final : public AppLog {
 public:
  explicit CountingLog(std::shared_ptr<std::atomic<int>> lines) : lines_(std::move(lines)) {}
  void write(std::string_view) override { ++*lines_; }

 private:
  std::shared_ptr<std::atomic<int>> lines_;
};

// The run's end waits a few seconds at most; a write still blocked then finishes, or fails and
// logs, after everything the run made is gone. Run under AddressSanitizer, a writer that used
// what the run owned would be caught here.
TEST(PlaceWritesThreads, AWriteThatOutlivesTheRunsEndUsesOnlyWhatItOwns) {
  auto gate = std::make_shared<Gate>();
  auto lines = std::make_shared<std::atomic<int>>(0);
  std::weak_ptr<PlaceFileSystem> files_left;
  std::weak_ptr<AppLog> log_left;
  {
    auto files = std::make_shared<BlockedPlaceFiles>(gate);
    auto log = std::make_shared<CountingLog>(lines);
    files_left = files;
    log_left = log;
    PlaceWrites writes(files, log, [](std::function<void()> work) { std::thread(std::move(work)).detach(); }, 0ms);
    PlaceStore places(*files, dir, *log, &writes);
    places.save_main_place(normal(50, 60));
    {
      std::unique_lock lock(gate->mutex);
      ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->writing; }));
    }
    EXPECT_FALSE(writes.finish_by(std::chrono::steady_clock::now() + 10ms)) << "the run's end stops waiting";
  }
  {
    const std::lock_guard lock(gate->mutex);
    gate->released = true;
  }
  gate->changed.notify_all();
  for (int k = 0; k < 1000 && !(files_left.expired() && log_left.expired()); ++k) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(files_left.expired() && log_left.expired()) << "the writer let go of what it held";
  EXPECT_EQ(*lines, 1) << "the failure was logged";
}

}  // namespace
}  // namespace kestal
