// The update installer and the update check as their threads run them, over the real WinHTTP
// against releases that run-tests.sh signed with openssl: the tamper matrix, a good update that
// really starts the stand-in setup, and the offers a check posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/fakes.h"
#include "scoped_environment.h"
#include "setup_record.h"
#include "test_site.h"
#include "files/file_system.h"
#include "update/not_now_record.h"
#include "update/update_check_thread.h"
#include "update/update_installer_thread.h"
#include "update/winhttp_downloads.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;
using test::test_site;

const std::string setup_name = "kestal-windows-x86_64-setup.exe";

UpdateConstants constants_for(const std::string& site) {
  return {site, "0.1.45", test_site()->update_key, "kestal-sums-v1 ", "kestal.example"};
}

// The paths the site was asked for under one release, in order.
std::vector<std::string> requests_under(const std::string& release) {
  const std::string prefix = "trusted /r/" + release + "/";
  std::vector<std::string> names;
  for (const auto& line : test_site()->requests()) {
    if (line.rfind(prefix, 0) == 0) names.push_back(line.substr(prefix.size()));
  }
  return names;
}

std::optional<std::string> failure_message(const ApplicationEvent& event) {
  if (auto* failed = std::get_if<event::UpdateFailed>(&event)) return failed->message;
  return std::nullopt;
}

// The installer's events without its progress, and that progress as the taskbar would show it.
struct InstallerEvents {
  std::vector<ApplicationEvent> others;
  std::vector<event::UpdateProgress> progress;
};

InstallerEvents sorted(std::vector<ApplicationEvent> events) {
  InstallerEvents sorted;
  for (auto& event : events) {
    if (auto* progress = std::get_if<event::UpdateProgress>(&event)) {
      EXPECT_TRUE(sorted.others.empty()) << "progress after the end";
      sorted.progress.push_back(*progress);
    } else {
      sorted.others.push_back(std::move(event));
    }
  }
  return sorted;
}

std::optional<std::string> offered_version(const ApplicationEvent& event) {
  if (auto* offer = std::get_if<event::UpdateAvailable>(&event)) return version_text(offer->version);
  return std::nullopt;
}

class UpdateInstaller : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_SITE(); }

  void install(const std::string& release, std::uint64_t cap = setup_cap) {
    WinHttpDownloads site(HttpsClient{user_agent_for("0.1.45"), {}, &system_winhttp()}, cap);
    run_update_installer(constants_for(test_site()->release(release)), offered, site, site, folder, log,
                         posted.proxy(), clock);
  }

  test::TempFolder temp;
  FilePath folder = temp.path() / "Kestal" / "update";
  Version offered{0, 1, 46, {}};  // the releases run-tests.sh signs
  FilePath record = temp.path() / "setup-record.txt";
  test::ScopedEnvironment record_variable{L"KESTAL_TEST_SETUP_RECORD", record.wstring()};
  test::RecordingLog log;
  test::PostedEvents posted;
  test::ManualClock clock;  // standing still: only the stages and the first count are posted
};

TEST_F(UpdateInstaller, RefusesEveryTamperedOrIncompleteReleaseAndRunsNothing) {
  const std::string setup_url = test_site()->release("good") + "/latest/" + setup_name;
  const struct {
    std::string release;
    std::uint64_t cap;
    std::string message;
    std::vector<std::string> requested;
  } cases[] = {
      {"damaged", setup_cap,
       "The download was damaged or changed on the way, so it wasn't installed. Try again.",
       {"latest/SHA256SUMS", "latest/SHA256SUMS.sig", "latest/version-windows.txt", "latest/" + setup_name}},
      {"good", test_site()->setup_bytes - 1, setup_url + " is larger than any Kestal download: refusing it.",
       {"latest/SHA256SUMS", "latest/SHA256SUMS.sig", "latest/version-windows.txt", "latest/" + setup_name}},
      {"no-setup", setup_cap, "The download site answered HTTP 404. Try again later.",
       {"latest/SHA256SUMS", "latest/SHA256SUMS.sig", "latest/version-windows.txt", "latest/" + setup_name}},
      // Both signature files are asked for before either answer is judged.
      {"no-signature", setup_cap, "The download site is missing the update's signature. Try again later.",
       {"latest/SHA256SUMS", "latest/SHA256SUMS.sig"}},
  };
  for (const auto& c : cases) {
    const std::size_t asked_before = requests_under(c.release).size();
    log.lines.clear();
    install(c.release, c.cap);

    const auto events = sorted(posted.take_all());
    ASSERT_EQ(events.others.size(), 1u) << c.release;
    EXPECT_EQ(failure_message(events.others[0]), c.message) << c.release;
    EXPECT_EQ(log.lines, std::vector<std::string>{"update: " + c.message}) << c.release;
    const auto asked = requests_under(c.release);
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(asked_before), asked.end()),
              c.requested)
        << c.release;
    // Neither the setup nor a partial download is left to be run.
    for (const auto& name : test::entry_names(folder)) EXPECT_EQ(name.find(setup_name), std::string::npos) << c.release;
  }
  EXPECT_FALSE(test::wait_for_setup_record(record, 2s)) << "a setup ran";
}

TEST_F(UpdateInstaller, AVerifiedSetupIsKeptAndStartedAndNothingIsPosted) {
  make_folders(folder);
  write_whole_file(folder / "update-declined", "0.1.46 1700000000\n");
  write_whole_file(folder / FilePath(setup_name + ".part"), "left over");

  install("good");

  const FilePath setup = folder / FilePath(setup_name);
  const auto events = sorted(posted.take_all());
  EXPECT_TRUE(events.others.empty());
  using Stage = event::UpdateProgress::Stage;
  const std::uint64_t size = test_site()->setup_bytes;
  EXPECT_EQ(events.progress, (std::vector<event::UpdateProgress>{
                                 {Stage::Checking, 0, std::nullopt}, {Stage::Downloading, 0, size}, {Stage::Checking, 0, std::nullopt}, {Stage::Ended, 0, std::nullopt}}));
  EXPECT_EQ(log.lines, std::vector<std::string>{"updating to 0.1.46: " + setup.utf8() +
                                                " checked, running it"});
  EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{setup_name});
  const auto started = test::wait_for_setup_record(record, 30s);
  ASSERT_TRUE(started) << "the setup never ran";
  EXPECT_EQ(started->module, setup.utf8());
  EXPECT_EQ(started->arguments,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/UPDATE=1"}));
}

// The installer waits for the setup: one that fails while the app still runs is reported, with
// its code, instead of leaving the update in flight for the rest of the run.
TEST_F(UpdateInstaller, ASetupThatFailsIsReportedWithItsCode) {
  test::ScopedEnvironment exit_code{L"KESTAL_TEST_SETUP_EXIT_CODE", L"1"};
  install("good");

  const auto events = sorted(posted.take_all());
  ASSERT_EQ(events.others.size(), 1u);
  EXPECT_EQ(failure_message(events.others[0]), "The setup stopped with code 1. Try again.");
  ASSERT_FALSE(events.progress.empty());
  EXPECT_NE(events.progress.back().stage, event::UpdateProgress::Stage::Ended) << "a failure is no end";
  const FilePath setup = folder / FilePath(setup_name);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"updating to 0.1.46: " + setup.utf8() + " checked, running it",
                                                 "update: The setup stopped with code 1. Try again."}));
  EXPECT_TRUE(test::wait_for_setup_record(record, 30s)) << "the setup never ran";
}

TEST_F(UpdateInstaller, TheThreadPostsItsFailureAndLogsIt) {
  // The thread finds the update folder and the app log through the process's own environment.
  test::ScopedEnvironment local(L"LOCALAPPDATA", temp.path().wstring());
  test::ScopedEnvironment roaming(L"APPDATA", temp.path().wstring());
  make_folders(temp.path() / "Kestal" / "logs");  // the app log never makes its folder
  start_update_installer_thread(constants_for(test_site()->release("no-signature")), offered, posted.proxy());
  // Its progress comes first: the signature is being fetched.
  auto event = posted.wait_for_one(120);
  while (event && std::holds_alternative<event::UpdateProgress>(*event)) event = posted.wait_for_one(120);
  ASSERT_TRUE(event) << "no end was posted";
  const std::string message = "The download site is missing the update's signature. Try again later.";
  EXPECT_EQ(failure_message(*event), message);
  const std::string app_log = read_whole_file(temp.path() / "Kestal" / "logs" / "kestal-app.log").value_or("");
  EXPECT_NE(app_log.find("update: " + message), std::string::npos) << app_log;
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_SITE(); }

  test::TempFolder temp;
  FilePath folder = temp.path() / "Kestal" / "update";
  test::RecordingLog log;
  test::PostedEvents posted;
};

TEST_F(UpdateCheck, PostsOffersAndOnlyLogsErrors) {
  const std::string unreachable = "https://localhost:" + std::to_string(test_site()->closed_port);
  const struct {
    std::string site;
    bool declined;
    std::optional<std::string> offer;
    std::vector<std::string> logged;
  } cases[] = {
      {test_site()->release("check-newer"), false, "0.1.46", {}},
      {test_site()->release("check-newer"), true, std::nullopt, {}},  // "Not now" a moment ago
      {test_site()->release("check-same"), false, std::nullopt, {}},
      {test_site()->release("check-fallback"), false, "1.2.3", {}},
      {test_site()->release("check-bad"), false, std::nullopt,
       {"update check: The download site's version-windows.txt is not a version."}},
      {unreachable, false, std::nullopt,
       {"update check: Couldn't reach the download site (the request failed (error 12029))."}},
  };
  for (const auto& c : cases) {
    remove_tree(folder);
    if (c.declined) record_not_now(Version{0, 1, 46, {}}, folder, system_wall_clock(), log);
    log.lines.clear();
    WinHttpDownloads site("0.1.45");
    run_update_check(constants_for(c.site), site, folder, system_wall_clock(), log, posted.proxy());

    const auto events = posted.take_all();
    if (c.offer) {
      ASSERT_EQ(events.size(), 1u) << c.site;
      EXPECT_EQ(offered_version(events[0]), c.offer) << c.site;
    } else {
      EXPECT_TRUE(events.empty()) << c.site;
    }
    EXPECT_EQ(log.lines, c.logged) << c.site;
  }
}

TEST_F(UpdateCheck, TheThreadChecksOnceAfterItsDelay) {
  test::ScopedEnvironment local(L"LOCALAPPDATA", temp.path().wstring());
  start_update_check_thread(constants_for(test_site()->release("check-newer")), posted.proxy(), 0ms);
  const auto event = posted.wait_for_one(120);
  ASSERT_TRUE(event) << "nothing was posted";
  EXPECT_EQ(offered_version(*event), "0.1.46");
}

}  // namespace
}  // namespace kestal::win
