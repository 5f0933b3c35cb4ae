/*
 * Tests the application log: the format of a line, the path derived from APPDATA, and the fresh
 * start once the file has grown past its limit. The race between two writers runs on files held in
 * memory, where a hook lets the second writer in at the critical moment. The remaining cases go
 * through the platform's real files in a temporary folder. All use a fixed time, so whole lines
 * can be compared.
 */
#include "log/app_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <string>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::TempFolder;

std::string read_all(const FilePath& file) {
  // A file that cannot be read counts as empty, so a comparison with expected lines fails instead
  // of throwing.
  return read_whole_file(file).value_or("");
}

void write_bytes(const FilePath& file, std::size_t count) {
  std::ofstream out(test::std_path(file), std::ios::binary | std::ios::trunc);
  const std::string block(4096, 'x');
  for (std::size_t left = count; left > 0;) {
    // The last block may be partial: 1,048,577 bytes are 256 full blocks and a single byte.
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Month, day, hour, minute and second all have one digit, so missing padding would show in each of
// them.
const LocalTime morning{2025, 3, 7, 9, 5, 2};

TEST(AppLogLine, PadsEveryFieldAndEndsWithOneLineFeed) {
  EXPECT_EQ(app_log_line(morning, "no tray icon: gone"), "2025-03-07 09:05:02 no tray icon: gone\n");
  EXPECT_EQ(app_log_line({987, 12, 31, 23, 59, 59}, "x"), "0987-12-31 23:59:59 x\n");
  EXPECT_EQ(app_log_line(morning, ""), "2025-03-07 09:05:02 \n");
}

TEST(AppLogLine, MultiLineMessageKeepsOneStamp) {
  EXPECT_EQ(app_log_line(morning, "one\ntwo"), "2025-03-07 09:05:02 one\ntwo\n");
}

TEST(AppLogPath, FollowsAppData) {
  EXPECT_FALSE(app_log_path(FakeEnvironment{}));
  // An empty variable counts as not set; otherwise the log would land in a path relative to the
  // current folder.
  EXPECT_FALSE(app_log_path(FakeEnvironment{{"APPDATA", ""}}));
  EXPECT_EQ(app_log_path(FakeEnvironment{{"APPDATA", "r"}}),
            FilePath("r") / "Kestal" / "logs" / "kestal-app.log");
}

// Files in memory that know which file a name stands for, so that a file replaced under its name
// can be told from the one that was measured.
class NamedLogFiles final : public LogFiles {
 public:
  // The address of a Body is the identity of the file: a name that is removed and written again
  // gets a new one, even if the bytes are equal.
  struct Body {
    std::string bytes;
  };
  class Held final : public HeldLogFile {
   public:
    Held(NamedLogFiles& files, FilePath name, std::shared_ptr<Body> body)
        : files_(files), name_(std::move(name)), body_(std::move(body)) {}
    std::optional<std::uint64_t> size() override {
      // The hook is emptied before it runs. It calls append_app_log itself, which comes back here,
      // and would otherwise call itself without end.
      if (files_.between_hold_and_size) std::exchange(files_.between_hold_and_size, nullptr)();
      return body_->bytes.size();
    }
    void remove() override {
      const auto named = files_.names.find(name_);
      // Removes the name just while it still stands for the file that was held. If another writer
      // has put a fresh file there, it stays.
      if (named != files_.names.end() && named->second == body_) files_.names.erase(named);
    }

   private:
    NamedLogFiles& files_;
    FilePath name_;
    std::shared_ptr<Body> body_;
  };

  std::unique_ptr<HeldLogFile> hold(const FilePath& file) override {
    const auto named = names.find(file);
    if (named == names.end()) return nullptr;
    return std::make_unique<Held>(*this, file, named->second);
  }
  void append(const FilePath& file, std::string_view bytes) override {
    // Looking up a new name inserts a null pointer, which the next line replaces with an empty
    // file.
    auto& body = names[file];
    if (!body) body = std::make_shared<Body>();
    body->bytes.append(bytes);
  }

  std::map<FilePath, std::shared_ptr<Body>> names;
  // Runs once, when the first writer has the file in hand but has not measured it yet.
  std::function<void()> between_hold_and_size;
};

// Two threads find the log too large at the same moment: whichever starts the fresh file first,
// the other's removal must not take it, with the line in it, away again.
TEST(AppLogRotation, TwoWritersAtOnceRemoveOnlyTheOversizeFile) {
  const FilePath file = FilePath("/appdata/Kestal/logs/kestal-app.log");
  NamedLogFiles files;
  // One byte over the limit is the smallest size that must be replaced.
  files.append(file, std::string(app_log_size_limit + 1, 'x'));
  files.between_hold_and_size = [&] { append_app_log(file, files, morning, "from the other thread"); };
  // Both writers run on this one thread. This call holds the large file, then the hook lets the
  // other writer remove it and start a fresh one. Back here the held body still measures too
  // large, but remove() finds a different file under the name and leaves it, so both lines survive
  // in that order.
  append_app_log(file, files, morning, "from this thread");
  ASSERT_TRUE(files.names.contains(file));
  EXPECT_EQ(files.names.at(file)->bytes,
            app_log_line(morning, "from the other thread") + app_log_line(morning, "from this thread"));
}

// The same cases run against the real files of the platform the tests run on.
class AppLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("APPDATA", temp_.path().utf8());
    // The folder has to exist beforehand, because writing a log line does not create it.
    make_folders(logs());
  }
  FilePath logs() const { return temp_.path() / "Kestal" / "logs"; }
  FilePath file() const { return logs() / "kestal-app.log"; }
  void log(std::string_view message) { append_app_log(app_log_path(env_), system_log_files(), morning, message); }

  TempFolder temp_;
  FakeEnvironment env_;
};

TEST_F(AppLogFile, AppendsLinesWithoutCarriageReturns) {
  log("first");
  log("second");
  EXPECT_EQ(read_all(file()), "2025-03-07 09:05:02 first\n2025-03-07 09:05:02 second\n");
}

TEST_F(AppLogFile, NeverCreatesTheLogsFolder) {
  remove_tree(logs());
  log("dropped");
  EXPECT_FALSE(path_exists(logs()));
  // The parent is still there, so the missing logs folder really is one that could have been
  // created and was not.
  EXPECT_TRUE(path_exists(temp_.path() / "Kestal"));
}

TEST_F(AppLogFile, WithoutAppDataNothingIsWritten) {
  append_app_log(app_log_path(FakeEnvironment{}), system_log_files(), morning, "dropped");
  EXPECT_FALSE(path_exists(file()));
}

TEST_F(AppLogFile, ExactlyOneMebibyteStaysAndGrows) {
  write_bytes(file(), 1'048'576);
  log("kept");
  const std::string line = app_log_line(morning, "kept");
  // The size is judged before the line is added, and the limit itself is still allowed, so the
  // file ends up larger than the limit by one line.
  EXPECT_EQ(file_size(file()), 1'048'576 + line.size());
  const std::string all = read_all(file());
  EXPECT_EQ(all.substr(all.size() - line.size()), line);
}

TEST_F(AppLogFile, OneByteMoreStartsAFreshFile) {
  write_bytes(file(), 1'048'577);
  log("fresh");
  EXPECT_EQ(read_all(file()), app_log_line(morning, "fresh"));
}

TEST_F(AppLogFile, KeepsUtf8AsIs) {
  // The literal is split before the B because a hex escape takes in every hex digit that follows,
  // and B is one.
  log("PC \xe2\x80\x9c" "B\xc3\xbcro\xe2\x80\x9d");
  EXPECT_EQ(read_all(file()), "2025-03-07 09:05:02 PC \xe2\x80\x9c" "B\xc3\xbcro\xe2\x80\x9d\n");
}

}  // namespace
}  // namespace kestal
