#include "update/update_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"
#include "core/update/fake_download_site.h"
#include "files/file_system.h"
#include "update/not_now_record.h"
#include "update/update_folder.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::FakeTextFetcher;
using test::FixedWallClock;
using test::RecordingLog;
using test::TempFolder;

const std::string windows_file = "https://download.kestal.example/latest/version-windows.txt";
const std::string neutral_file = "https://download.kestal.example/latest.txt";
constexpr std::int64_t start_time = 1'700'000'000;

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheckResult check(std::int64_t now = start_time) {
    return check_for_update(constants, fetcher, folder, FixedWallClock(now));
  }
  void site_says(const std::string& url, std::uint16_t status, std::string text) {
    fetcher.replies[url] = FetchedText{status, std::move(text)};
  }

  TempFolder temp;
  FilePath folder = temp.path() / "Kestal" / "update";
  UpdateConstants constants{"https://download.kestal.example", "0.1.45", "", "kestal-sums-v1 ", "kestal.example"};
  FakeTextFetcher fetcher;
};

UpdateCheckResult offer(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                        std::optional<std::string> pre = {}) {
  return UpdateOffer{Version{major, minor, patch, std::move(pre)}};
}

TEST_F(UpdateCheck, ComparesTheSiteWithThisApp) {
  const struct {
    std::string app, site_file;
    UpdateCheckResult expected;
  } cases[] = {
      {"0.1.45", "v0.1.46\n", offer(0, 1, 46)},
      {"0.1.45", "0.1.45\n", NoUpdate{}},
      {"0.1.45", "0.1.44\n", NoUpdate{}},  // an older site is not an error
      {"1.0.0-rc.2", "1.0.0", offer(1, 0, 0)},
      {"1.0.0", "1.0.0-rc.9", NoUpdate{}},
      {"1.0.0-rc.1", "1.0.0-rc.2\n", NoUpdate{}},
      {"v0.1.45", "0.1.46-rc.1\r\n", offer(0, 1, 46, "rc.1")},
      {"0.1", "0.1.46\n", UpdateError{"this app has no version"}},
  };
  for (const auto& c : cases) {
    constants.app_version = c.app;
    site_says(windows_file, 200, c.site_file);
    EXPECT_EQ(check(), c.expected) << c.app << " / " << c.site_file;
  }
}

TEST_F(UpdateCheck, FallsBackToLatestTxtOnlyAfterA404) {
  const struct {
    std::uint16_t windows_status;
    std::optional<FetchedText> neutral;  // none: the site has no such file either (404)
    UpdateCheckResult expected;
    std::vector<std::string> requested;
  } cases[] = {
      {404, FetchedText{200, "1.2.3\n"}, offer(1, 2, 3), {windows_file, neutral_file}},
      {404, std::nullopt, UpdateError{"The download site answered HTTP 404."}, {windows_file, neutral_file}},
      {404,
       FetchedText{500, "1.2.3\n"},
       UpdateError{"The download site answered HTTP 500."},
       {windows_file, neutral_file}},
      {404,
       FetchedText{200, "1.2\n"},
       UpdateError{"The download site's latest.txt is not a version."},
       {windows_file, neutral_file}},
      {503, FetchedText{200, "1.2.3\n"}, UpdateError{"The download site answered HTTP 503."}, {windows_file}},
      {301, FetchedText{200, "1.2.3\n"}, UpdateError{"The download site answered HTTP 301."}, {windows_file}},
  };
  for (const auto& c : cases) {
    fetcher = FakeTextFetcher{};
    site_says(windows_file, c.windows_status, "0.1.99\n");
    if (c.neutral) fetcher.replies[neutral_file] = *c.neutral;
    EXPECT_EQ(check(), c.expected) << c.windows_status;
    EXPECT_EQ(fetcher.requested, c.requested) << c.windows_status;
  }
}

TEST_F(UpdateCheck, AVersionFileMustStartWithAVersion) {
  for (const std::string& text :
       std::vector<std::string>{"", "\n0.1.46\n", "1.2\n", "0.1.46-\n", "1.2.3-" + std::string(59, 'a') + "\n"}) {
    site_says(windows_file, 200, text);
    EXPECT_EQ(check(), UpdateCheckResult{UpdateError{"The download site's version-windows.txt is not a version."}})
        << text;
  }
}

TEST_F(UpdateCheck, TransportErrorsEndTheCheckWithTheirMessage) {
  const UpdateError unreachable{"Couldn't reach the download site (the request failed (error 12007))."};
  fetcher.replies[windows_file] = unreachable;
  EXPECT_EQ(check(), UpdateCheckResult{unreachable});
  EXPECT_EQ(fetcher.requested, std::vector<std::string>{windows_file});

  const UpdateError stopped{"The download stopped (reading failed (error 12002)). Try again."};
  site_says(windows_file, 404, "");
  fetcher.replies[neutral_file] = stopped;
  EXPECT_EQ(check(), UpdateCheckResult{stopped});
}

TEST_F(UpdateCheck, NotNowPutsOffTheSameVersionForSeventyTwoHours) {
  site_says(windows_file, 200, "0.1.46\n");
  RecordingLog log;
  record_not_now(Version{0, 1, 46, {}}, folder, FixedWallClock(start_time), log);
  ASSERT_TRUE(log.lines.empty());

  EXPECT_EQ(check(start_time), UpdateCheckResult{NoUpdate{}});
  EXPECT_EQ(check(start_time + 259'199), UpdateCheckResult{NoUpdate{}});
  EXPECT_EQ(check(start_time + 259'200), offer(0, 1, 46));
  EXPECT_EQ(check(start_time - 1), offer(0, 1, 46));
  site_says(windows_file, 200, "0.1.47\n");
  EXPECT_EQ(check(start_time + 1), offer(0, 1, 47));
}

TEST_F(UpdateCheck, AnUnusableRecordNeverPutsOffAnOffer) {
  site_says(windows_file, 200, "0.1.46\n");
  make_folders(folder);
  for (const std::string record : {"0.1.46", "0.1.46 -5", "0.1.46 soon", "", "\xff\xfe"}) {
    write_whole_file(folder / "update-declined", record);
    EXPECT_EQ(check(), offer(0, 1, 46)) << record;
  }
  remove_file(folder / "update-declined");
  make_folders(folder / "update-declined");  // cannot be read as a file
  EXPECT_EQ(check(), offer(0, 1, 46));
}

TEST_F(UpdateCheck, ClearsTheFolderButKeepsTheRecord) {
  site_says(windows_file, 200, "0.1.46\n");
  RecordingLog log;
  record_not_now(Version{0, 1, 46, {}}, folder, FixedWallClock(start_time), log);
  write_whole_file(folder / "kestal-windows-x86_64-setup.exe", "an earlier setup");
  write_whole_file(folder / "kestal-windows-x86_64-setup.exe.part", "half a setup");
  make_folders(folder / "leftover" / "deeper");
  write_whole_file(folder / "leftover" / "deeper" / "file", "x");

  EXPECT_EQ(check(), UpdateCheckResult{NoUpdate{}}) << "the record is still honoured";
  EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{"update-declined"});
}

TEST_F(UpdateCheck, AMissingFolderIsNoFault) {
  site_says(windows_file, 200, "0.1.46\n");
  EXPECT_EQ(check(), offer(0, 1, 46));
  EXPECT_FALSE(path_exists(folder)) << "checking creates nothing";
}

// Full paths as this system writes them, with a name beyond ASCII.
#ifdef _WIN32
const std::string local_app_data = "C:\\Users\\Ren\xc3\xa9" "e\\AppData\\Local";
const FilePath system_temp = FilePath("C:\\Users\\Ren\xc3\xa9" "e\\AppData\\Local\\Temp\\");
#else
const std::string local_app_data = "/home/Ren\xc3\xa9" "e/.local";
const FilePath system_temp = FilePath("/tmp/");
#endif

TEST(UpdateFolder, UnderLocalAppDataElseTheTemporaryFolder) {
  const FilePath local = FilePath(local_app_data);
  const struct {
    const char* what;
    FakeEnvironment env;
    FilePath temp;
    FilePath expected;
  } cases[] = {
      {"LOCALAPPDATA", FakeEnvironment{{"LOCALAPPDATA", local_app_data}}, system_temp, local / "Kestal" / "update"},
      {"empty LOCALAPPDATA", FakeEnvironment{{"LOCALAPPDATA", ""}}, system_temp, system_temp / "Kestal" / "update"},
      {"no LOCALAPPDATA", FakeEnvironment{}, system_temp, system_temp / "Kestal" / "update"},
      {"relative LOCALAPPDATA", FakeEnvironment{{"LOCALAPPDATA", "AppData"}}, system_temp,
       system_temp / "Kestal" / "update"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_folder(c.env, c.temp), UpdateResult<FilePath>(c.expected)) << c.what;
  }
}

// Emptied, written and run from, the folder must never depend on the current folder.
TEST(UpdateFolder, ABaseThatIsNoFullPathIsRefused) {
  const struct {
    const char* what;
    FakeEnvironment env;
    FilePath temp;
  } cases[] = {
      {"no LOCALAPPDATA, no temporary folder", FakeEnvironment{}, FilePath()},
      {"empty LOCALAPPDATA, a relative temporary folder", FakeEnvironment{{"LOCALAPPDATA", ""}}, FilePath("Temp")},
      {"relative LOCALAPPDATA, no temporary folder", FakeEnvironment{{"LOCALAPPDATA", "AppData"}}, FilePath()},
  };
  for (const auto& c : cases) {
    const FilePath where = c.temp / "Kestal" / "update";
    EXPECT_EQ(update_folder(c.env, c.temp),
              UpdateResult<FilePath>(UpdateError{"Couldn't make " + where.utf8() + ": it isn't a full path."}))
        << c.what;
  }
}

TEST_F(UpdateCheck, ARefusedUpdateFolderIsTheChecksError) {
  site_says(windows_file, 200, "0.1.46\n");
  const UpdateError refused{"Couldn't make Kestal\\update: it isn't a full path."};
  EXPECT_EQ(check_for_update(constants, fetcher, refused, FixedWallClock(start_time)), UpdateCheckResult(refused));
  EXPECT_TRUE(fetcher.requested.empty());
}

}  // namespace
}  // namespace kestal
