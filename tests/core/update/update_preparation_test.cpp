#include "update/update_preparation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/fakes.h"
#include "core/update/fake_download_site.h"
#include "core/update/fixtures/release_fixtures.h"
#include "files/file_system.h"

namespace kestal {
namespace {

namespace fixtures = test::release_fixtures;
using test::FakeSetupDownloader;
using test::FakeTextFetcher;
using test::TempFolder;

const std::string site = "https://download.kestal.example";
const std::string sums_url = site + "/latest/SHA256SUMS";
const std::string signature_url = site + "/latest/SHA256SUMS.sig";
const std::string version_url = site + "/latest/version-windows.txt";
const std::string setup_url = site + "/latest/kestal-windows-x86_64-setup.exe";
const std::string setup_hash = "020897b74acb04972509c5313b50d17c85d1915c86a45cb3c143d7bb39707618";
const std::string damaged = "The download was damaged or changed on the way, so it wasn't installed. Try again.";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

std::string read_file(const FilePath& file) {
  return read_whole_file(file).value_or("");
}

class RecordingWatch final : public UpdateWatch {
 public:
  void checking() override { steps.push_back("checking"); }
  void download_started(std::optional<std::uint64_t> length) override {
    steps.push_back("started " + (length ? std::to_string(*length) : "-"));
  }
  void received(std::uint64_t total) override { steps.push_back("received " + std::to_string(total)); }
  std::vector<std::string> steps;
};

class UpdatePreparation : public ::testing::Test {
 protected:
  UpdatePreparation() {
    site_says(sums_url, 200, fixtures::sums_full_txt);
    site_says(signature_url, 200, fixtures::full_0_1_46_sig);
    site_says(version_url, 200, fixtures::version_windows_txt);
    downloader.body = std::string(fixtures::setup_stand_in);
    downloader.result = setup_hash;
  }
  UpdateResult<PreparedUpdate> prepare() {
    return prepare_update(constants, offered, fetcher, downloader, update_folder, watch);
  }
  void site_says(const std::string& url, std::uint16_t status, std::string_view text) {
    fetcher.replies[url] = FetchedText{status, std::string(text)};
  }
  UpdateResult<PreparedUpdate> failure(std::string message) { return UpdateError{std::move(message)}; }

  TempFolder temp;
  FilePath folder = temp.path() / "Kestal" / "update";
  UpdateResult<FilePath> update_folder = folder;
  Version offered{0, 1, 46, {}};  // what the person said Yes to
  UpdateConstants constants{site, "0.1.45", std::string(fixtures::update_key_txt), "kestal-sums-v1 ", "kestal.example"};
  FakeTextFetcher fetcher;
  FakeSetupDownloader downloader;
  RecordingWatch watch;
};

TEST_F(UpdatePreparation, KeepsAVerifiedSetupInAFreshFolder) {
  make_folders(folder / "old");
  write_whole_file(folder / "update-declined", "0.1.46 1700000000\n");
  write_whole_file(folder / "kestal-windows-x86_64-setup.exe", "an earlier setup");

  EXPECT_EQ(prepare(), UpdateResult<PreparedUpdate>(
                           PreparedUpdate{folder / "kestal-windows-x86_64-setup.exe", Version{0, 1, 46, {}}, setup_hash}));
  EXPECT_EQ(fetcher.requested, (std::vector<std::string>{sums_url, signature_url, version_url}));
  EXPECT_EQ(downloader.urls, std::vector<std::string>{setup_url});
  EXPECT_EQ(downloader.files, std::vector<FilePath>{folder / "kestal-windows-x86_64-setup.exe.part"});
  EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{"kestal-windows-x86_64-setup.exe"});
  EXPECT_EQ(read_file(folder / "kestal-windows-x86_64-setup.exe"), fixtures::setup_stand_in);
  // The signature is checked before the download and the digest after it.
  const std::string size = std::to_string(fixtures::setup_stand_in.size());
  EXPECT_EQ(watch.steps, (std::vector<std::string>{"checking", "started " + size, "received " + size, "checking"}));
}

TEST_F(UpdatePreparation, DigestLetterCaseDoesNotMatter) {
  downloader.result = upper(setup_hash);
  EXPECT_TRUE(std::holds_alternative<PreparedUpdate>(prepare()));
  EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{"kestal-windows-x86_64-setup.exe"});
}

TEST_F(UpdatePreparation, ARefusedOrDamagedDownloadLeavesNothing) {
  const struct {
    std::string what;
    UpdateResult<std::string> download;
    std::string message;
  } cases[] = {
      {"other bytes", std::string(64, '0'), damaged},
      {"one digit short", setup_hash.substr(1), damaged},
      {"a digit more", setup_hash + "0", damaged},
      {"not found", UpdateError{"The download site answered HTTP 404. Try again later."},
       "The download site answered HTTP 404. Try again later."},
      {"too large", UpdateError{setup_url + " is larger than any Kestal download: refusing it."},
       setup_url + " is larger than any Kestal download: refusing it."},
  };
  for (const auto& c : cases) {
    downloader.result = c.download;
    EXPECT_EQ(prepare(), failure(c.message)) << c.what;
    EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(UpdatePreparation, ReplacesAFileThatTookTheSetupNameMeanwhile) {
  downloader.during = [&] { write_whole_file(folder / "kestal-windows-x86_64-setup.exe", "not ours"); };
  EXPECT_TRUE(std::holds_alternative<PreparedUpdate>(prepare()));
  EXPECT_EQ(read_file(folder / "kestal-windows-x86_64-setup.exe"), fixtures::setup_stand_in);
  EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{"kestal-windows-x86_64-setup.exe"});
}

TEST_F(UpdatePreparation, KeepsThePartialFileWhenItCannotTakeTheName) {
  downloader.during = [&] {
    make_folders(folder / "kestal-windows-x86_64-setup.exe" / "inside");
  };
  const auto result = prepare();
  ASSERT_TRUE(std::holds_alternative<UpdateError>(result));
  const std::string& message = std::get<UpdateError>(result).message;
  EXPECT_EQ(message.rfind("Couldn't keep the download: ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("Couldn't keep the download: ").size());
  EXPECT_EQ(test::entry_names(folder),
            (std::vector<std::string>{"kestal-windows-x86_64-setup.exe", "kestal-windows-x86_64-setup.exe.part"}));
}

TEST_F(UpdatePreparation, NoKeyMeansNoNetwork) {
  constants.update_key = " \r\n";
  EXPECT_EQ(prepare(), failure("This copy of Kestal can't check updates itself. Download Kestal from kestal.example."));
  EXPECT_TRUE(fetcher.requested.empty());
  EXPECT_TRUE(downloader.urls.empty());
  EXPECT_TRUE(watch.steps.empty()) << "nothing to show for an update that never starts";
}

TEST_F(UpdatePreparation, FetchesSumsAndSignatureBeforeJudgingEither) {
  const std::string missing = "The download site is missing the update's signature. Try again later.";
  const struct {
    std::uint16_t sums_status, signature_status;
  } cases[] = {{200, 404}, {404, 200}, {500, 500}, {200, 206}};
  for (const auto& c : cases) {
    fetcher.requested.clear();
    site_says(sums_url, c.sums_status, fixtures::sums_full_txt);
    site_says(signature_url, c.signature_status, fixtures::full_0_1_46_sig);
    EXPECT_EQ(prepare(), failure(missing)) << c.sums_status << " " << c.signature_status;
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{sums_url, signature_url}));
  }
  EXPECT_TRUE(downloader.urls.empty());
}

TEST_F(UpdatePreparation, TransportErrorsEndWithTheirMessage) {
  const UpdateError unreachable{"Couldn't reach the download site (the request failed (error 12007))."};
  for (const std::string& url : {sums_url, signature_url, version_url}) {
    fetcher = FakeTextFetcher{};
    site_says(sums_url, 200, fixtures::sums_full_txt);
    site_says(signature_url, 200, fixtures::full_0_1_46_sig);
    site_says(version_url, 200, fixtures::version_windows_txt);
    fetcher.replies[url] = unreachable;
    EXPECT_EQ(prepare(), UpdateResult<PreparedUpdate>(unreachable)) << url;
    EXPECT_EQ(fetcher.requested.back(), url) << "nothing is fetched after a transport error";
  }
  EXPECT_TRUE(downloader.urls.empty());
}

TEST_F(UpdatePreparation, UsesTheVersionFileOnlyWithStatus200) {
  site_says(version_url, 404, fixtures::version_windows_txt);
  EXPECT_EQ(prepare(), failure("The download site is missing part of the update. Try again later."));

  site_says(sums_url, 200, fixtures::sums_setup_only_txt);
  site_says(signature_url, 200, fixtures::setup_only_0_1_45_sig);
  constants.app_version = "0.1.44";
  offered = Version{0, 1, 45, {}};
  EXPECT_EQ(prepare(), UpdateResult<PreparedUpdate>(
                           PreparedUpdate{folder / "kestal-windows-x86_64-setup.exe", Version{0, 1, 45, {}}, setup_hash}));
}

TEST_F(UpdatePreparation, AVerificationFailureDownloadsNothing) {
  site_says(sums_url, 200, std::string(fixtures::sums_full_txt) + "\n");
  EXPECT_EQ(prepare(), failure("This update isn't signed by Kestal, so it wasn't installed."));
  EXPECT_TRUE(downloader.urls.empty());
}

TEST_F(UpdatePreparation, ReportsAFolderThatCannotBeMade) {
  write_whole_file(temp.path() / "Kestal", "a file where the folder should be");
  const auto result = prepare();
  ASSERT_TRUE(std::holds_alternative<UpdateError>(result));
  const std::string prefix = "Couldn't make " + folder.utf8() + ": ";
  EXPECT_EQ(std::get<UpdateError>(result).message.rfind(prefix, 0), 0u) << std::get<UpdateError>(result).message;
  EXPECT_GT(std::get<UpdateError>(result).message.size(), prefix.size());
  EXPECT_TRUE(downloader.urls.empty());
}

TEST_F(UpdatePreparation, InstallsTheOfferedReleaseOrANewerOneOnly) {
  // The site signs 0.1.46; the person was asked about these.
  const struct {
    Version offered;
    bool installed;
  } cases[] = {
      {{0, 1, 46, {}}, true},
      {{0, 1, 45, {}}, true},  // 0.1.46 was published between the question and Yes
      {{0, 1, 46, "rc.1"}, true},
      {{0, 1, 47, {}}, false},  // an older signed release took its place on the site
      {{0, 2, 0, {}}, false},
      {{1, 0, 0, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(version_text(c.offered));
    remove_tree(folder);
    make_folders(folder);
    write_whole_file(folder / "update-declined", "0.1.46 1700000000\n");
    downloader = FakeSetupDownloader{};
    downloader.body = std::string(fixtures::setup_stand_in);
    downloader.result = setup_hash;
    offered = c.offered;
    const auto result = prepare();
    if (c.installed) {
      EXPECT_EQ(result, UpdateResult<PreparedUpdate>(
                            PreparedUpdate{folder / "kestal-windows-x86_64-setup.exe", Version{0, 1, 46, {}}, setup_hash}));
    } else {
      EXPECT_EQ(result, failure("The download site changed the update while it was being fetched. Try again later."));
      EXPECT_TRUE(downloader.urls.empty());
      EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{"update-declined"}) << "the folder is left alone";
    }
  }
}

TEST_F(UpdatePreparation, AnUpdateFolderThatWasRefusedDownloadsNothing) {
  update_folder = UpdateError{"Couldn't make Kestal\\update: it isn't a full path."};
  EXPECT_EQ(prepare(), failure("Couldn't make Kestal\\update: it isn't a full path."));
  EXPECT_TRUE(downloader.urls.empty());
}

TEST(SetupOutcome, OnlyCodeZeroIsAFinishedUpdate) {
  EXPECT_EQ(setup_ended(0), std::nullopt);
  EXPECT_EQ(setup_ended(1), UpdateError{"The setup stopped with code 1. Try again."});
  // Unsigned: an access violation's code must not turn negative on the way.
  EXPECT_EQ(setup_ended(0xC0000005u), UpdateError{"The setup stopped with code 3221225477. Try again."});
}

}  // namespace
}  // namespace kestal
