#include "update/not_now_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/fakes.h"
#include "files/file_system.h"
#include "core/update/fake_download_site.h"

namespace kestal {
namespace {

using test::FixedWallClock;
using test::RecordingLog;
using test::TempFolder;

std::string read_file(const FilePath& file) {
  return read_whole_file(file).value_or("");
}

TEST(NotNowRecord, UnixSecondsNeverGoBelowZero) {
  using std::chrono::milliseconds;
  const std::chrono::system_clock::time_point epoch{};
  EXPECT_EQ(unix_seconds(epoch), 0u);
  EXPECT_EQ(unix_seconds(epoch + milliseconds(1'999)), 1u);
  EXPECT_EQ(unix_seconds(epoch - milliseconds(1)), 0u);
  EXPECT_EQ(unix_seconds(epoch - std::chrono::hours(24 * 365)), 0u);
  EXPECT_EQ(unix_seconds(epoch + std::chrono::seconds(1'700'000'000)), 1'700'000'000u);
}

TEST(NotNowRecord, JudgesTheRecord) {
  const Version offered{0, 1, 46, {}};
  constexpr std::uint64_t t = 1'700'000'000;
  const struct {
    std::string record;
    std::uint64_t now;
    bool declined;
  } cases[] = {
      {"0.1.46 1700000000\n", t, true},
      {"0.1.46 1700000000\n", t + 259'199, true},
      {"0.1.46 1700000000\n", t + 259'200, false},
      {"0.1.46 1700000000\n", t - 1, false},  // the clock was set back
      {"0.1.47 1700000000\n", t, false},
      {"0.1.46-rc.1 1700000000\n", t, false},
      {" v0.1.46  +1700000000 \r\n", t, true},
      {"0.1.46~x 1700000000", t, false},
      {"0.1.46", t, false},
      {"0.1.46 ", t, false},
      {"0.1.46 +", t, false},
      {"0.1.46 -1", t, false},
      {"0.1.46 17e8", t, false},
      {"0.1.46 1700000000 extra", t, false},
      {"0.1.46 99999999999999999999", t, false},
      {"0.1.46\t1700000000", t, false},  // only a space separates the fields
      {"0.1 1700000000", t, false},
      {"", t, false},
  };
  for (const auto& c : cases) EXPECT_EQ(declined_recently(c.record, offered, c.now), c.declined) << c.record;
}

TEST(NotNowRecord, WritesOneLineAndReplacesTheLast) {
  TempFolder temp;
  const auto folder = temp.path() / "Kestal" / "update";
  RecordingLog log;
  record_not_now(Version{0, 1, 46, "rc.1"}, folder, FixedWallClock(1'700'000'000), log);
  EXPECT_EQ(read_file(folder / "update-declined"), "0.1.46-rc.1 1700000000\n");
  record_not_now(Version{0, 1, 47, {}}, folder, FixedWallClock(-5), log);
  EXPECT_EQ(read_file(folder / "update-declined"), "0.1.47 0\n");
  EXPECT_EQ(read_not_now_record(folder), "0.1.47 0\n");
  EXPECT_TRUE(log.lines.empty());
}

TEST(NotNowRecord, AFailedWriteIsLoggedOnly) {
  TempFolder temp;
  write_whole_file(temp.path() / "Kestal", "a file where the folder should be");
  RecordingLog log;
  record_not_now(Version{0, 1, 46, {}}, temp.path() / "Kestal" / "update", FixedWallClock(1), log);
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string prefix = "couldn't keep \"Not now\": ";
  EXPECT_EQ(log.lines[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(log.lines[0].size(), prefix.size()) << "the system's description follows";
  EXPECT_EQ(read_not_now_record(temp.path() / "Kestal" / "update"), std::nullopt);
}

TEST(NotNowRecord, ARefusedUpdateFolderIsLoggedOnly) {
  RecordingLog log;
  record_not_now(Version{0, 1, 46, {}}, UpdateError{"Couldn't make Kestal\\update: it isn't a full path."},
                 FixedWallClock(1), log);
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"couldn't keep \"Not now\": Couldn't make Kestal\\update: it isn't a full path."});
}

}  // namespace
}  // namespace kestal
