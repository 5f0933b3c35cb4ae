// fetch_text and download_setup over the real WinHTTP against the stand-in download site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "test_site.h"
#include "files/file_system.h"
#include "support/recorded_platform_calls.h"
#include "update/sums_file.h"
#include "update/winhttp_downloads.h"

namespace kestal::win {
namespace {

using ::testing::AnyOf;
using test::site_pattern;
using test::test_site;

const std::string setup_name = "kestal-windows-x86_64-setup.exe";

WinHttpDownloads downloads(std::uint64_t cap = setup_cap, HttpsTimeouts timeouts = {}) {
  return WinHttpDownloads(HttpsClient{user_agent_for("0.1.45"), timeouts, &system_winhttp()}, cap);
}

WinHttpDownloads limited(const DownloadLimits& text, const DownloadLimits& setup) {
  return WinHttpDownloads(HttpsClient{user_agent_for("0.1.45"), {}, &system_winhttp(), text, setup}, setup_cap);
}

UpdateResult<FetchedText> fetch(const std::string& path, HttpsTimeouts timeouts = {}) {
  return downloads(setup_cap, timeouts).fetch_text(test_site()->url + path);
}

UpdateResult<FetchedText> answer(std::uint16_t status, std::string text) {
  return FetchedText{status, std::move(text)};
}
UpdateResult<FetchedText> failure(std::string message) { return UpdateError{std::move(message)}; }

TEST(SiteDownloads, SendsAPlainGetWithoutTheFragment) {
  REQUIRE_TEST_SITE();
  const auto reply = fetch("/t/echo/latest?x=1&y=%20#fragment");
  ASSERT_TRUE(std::holds_alternative<FetchedText>(reply)) << std::get<UpdateError>(reply).message;
  const FetchedText& echo = std::get<FetchedText>(reply);
  EXPECT_EQ(echo.status, 200);
  EXPECT_NE(echo.text.find("method=GET\n"), std::string::npos) << echo.text;
  EXPECT_NE(echo.text.find("path=/t/echo/latest?x=1&y=%20\n"), std::string::npos) << echo.text;
  EXPECT_NE(echo.text.find("user-agent=kestal-app/0.1.45\n"), std::string::npos) << echo.text;
  for (const char* header : {"cookie", "authorization", "range", "content-length", "if-range", "referer"}) {
    EXPECT_EQ(echo.text.find(header), std::string::npos) << header << " in " << echo.text;
  }
}

TEST(SiteDownloads, TextFilesComeBackWithTheirStatus) {
  REQUIRE_TEST_SITE();
  EXPECT_EQ(fetch("/t/status/404"), answer(404, "<h1>status 404</h1>\n"));
  EXPECT_EQ(fetch("/t/status/503"), answer(503, "<h1>status 503</h1>\n"));
  EXPECT_EQ(fetch("/r/good/latest/version-windows.txt"), answer(200, "0.1.46\n"));
  // Bytes that are not UTF-8 become U+FFFD, one for each broken sequence.
  EXPECT_EQ(fetch("/t/bytes/6f6bff20e282207a"), answer(200, "ok\xef\xbf\xbd \xef\xbf\xbd z"));
  // A redirect within the site is followed.
  EXPECT_EQ(fetch("/t/redirect"), answer(200, site_pattern(10)));
}

TEST(SiteDownloads, TextFilesAreCappedAt64KiB) {
  REQUIRE_TEST_SITE();
  const std::string& site = test_site()->url;
  for (const std::string kind : {"size", "chunked"}) {
    EXPECT_EQ(fetch("/t/" + kind + "/65536"), answer(200, site_pattern(65'536))) << kind;
    EXPECT_EQ(fetch("/t/" + kind + "/65537"),
              failure(site + "/t/" + kind + "/65537 is larger than any Kestal download: refusing it."))
        << kind;
  }
}

TEST(SiteDownloads, TransportFailuresSayWhereTheyHappened) {
  REQUIRE_TEST_SITE();
  const auto& site = *test_site();
  WinHttpDownloads client = downloads();
  EXPECT_EQ(client.fetch_text("https://localhost:" + std::to_string(site.closed_port) + "/latest/SHA256SUMS"),
            failure("Couldn't reach the download site (the request failed (error 12029))."));
  // The certificate checks stay on: a certificate nobody vouches for ends the request. Windows
  // calls that a failed security check; Wine fails the whole secure channel.
  EXPECT_THAT(client.fetch_text(site.untrusted_url + "/r/good/latest/SHA256SUMS"),
              AnyOf(failure("Couldn't reach the download site (the request failed (error 12175))."),
                    failure("Couldn't reach the download site (the request failed (error 12157)).")));
  // A connection lost mid-body.
  EXPECT_EQ(fetch("/t/drop"), failure("The download stopped (reading failed (error 12030)). Try again."));
}

TEST(SiteDownloads, ARedirectToPlainHttpIsNotFollowed) {
  REQUIRE_TEST_SITE();
  const auto reply = fetch("/t/redirect-to-http");
  if (auto* text = std::get_if<FetchedText>(&reply)) {
    EXPECT_EQ(text->status, 302);
  }
  for (const auto& line : test_site()->requests()) EXPECT_NE(line.rfind("plain ", 0), 0u) << line;
}

TEST(SiteDownloads, ABodyThatStopsArrivingTimesOut) {
  REQUIRE_TEST_SITE();
  HttpsTimeouts quick;
  quick.receive = 1'500;
  const auto reply = fetch("/t/stall", quick);
  // WinHTTP reports its own time-out code; Wine passes on the socket's WSAETIMEDOUT.
  EXPECT_THAT(reply, AnyOf(failure("The download stopped (reading failed (error 12002)). Try again."),
                           failure("The download stopped (reading failed (error 10060)). Try again.")));
}

// A body announced as one byte more than a text file may have, of which some comes and then
// nothing: refused on its length, before its body, it ends at once instead of waiting for a
// read that times out.
TEST(SiteDownloads, ALengthAnnouncedOverTheCapIsRefusedBeforeTheBody) {
  REQUIRE_TEST_SITE();
  HttpsTimeouts slow;
  slow.receive = 45'000;
  const std::string url = test_site()->url + "/t/stall/65537";
  EXPECT_EQ(fetch("/t/stall/65537", slow), failure(url + " is larger than any Kestal download: refusing it."));
}

// A site that sends a little now and then never lets WinHTTP's receive time-out end a read;
// the limits on the whole GET and on a stalled setup do. The limits are short here, the site
// would go on for 40 seconds, and the times taken are printed against the limits.
TEST(SiteDownloads, ATrickleEndsAtItsLimit) {
  REQUIRE_TEST_SITE();
  using namespace std::chrono_literals;
  const DownloadLimits text{4s, 0, 0ms};
  const DownloadLimits setup{2h, 65'536, 3s};
  const DownloadLimits setup_short{4s, 65'536, 3s};
  const struct {
    const char* what;
    bool setup;
    DownloadLimits text, setup_limits;
    std::string path;
    std::string message;
  } cases[] = {
      {"a text file, one byte a second", false, text, setup, "/t/trickle/40/1/1000",
       "The download stopped (it took longer than 4 seconds). Try again."},
      {"the setup, one byte a second", true, text, setup, "/t/trickle/40/1/1000",
       "The download stopped (less than 64 KiB came in 3 seconds). Try again."},
      {"the setup, steady but too long", true, text, setup_short, "/t/trickle/2800000/70000/500",
       "The download stopped (it took longer than 4 seconds). Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder temp;
    auto site = limited(c.text, c.setup_limits);
    const auto began = std::chrono::steady_clock::now();
    std::optional<std::string> error;
    if (c.setup) {
      const auto reply = site.download_setup(test_site()->url + c.path, temp.path() / "setup.part");
      if (auto* e = std::get_if<UpdateError>(&reply)) error = e->message;
    } else {
      const auto reply = site.fetch_text(test_site()->url + c.path);
      if (auto* e = std::get_if<UpdateError>(&reply)) error = e->message;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(error, c.message);
    std::printf("figure: %s ended after %lld ms\n", c.what, static_cast<long long>(took.count()));
  }
}

class SetupDownload : public ::testing::Test {
 protected:
  test::TempFolder temp;
  FilePath file = temp.path() / FilePath(setup_name + ".part");
};

TEST_F(SetupDownload, WritesTheBodyAndGivesTheDigestTheReleaseSigned) {
  REQUIRE_TEST_SITE();
  const auto& site = *test_site();
  const auto sums = downloads().fetch_text(site.release("good") + "/latest/SHA256SUMS");
  ASSERT_TRUE(std::holds_alternative<FetchedText>(sums));
  const auto listed = sums_entry(std::get<FetchedText>(sums).text, setup_name);
  ASSERT_TRUE(listed);

  write_whole_file(file, "an older, longer partial download than the one that follows");
  const auto digest = downloads().download_setup(site.release("good") + "/latest/" + setup_name, file);
  EXPECT_EQ(digest, UpdateResult<std::string>(*listed));
  EXPECT_EQ(read_whole_file(file), read_whole_file(site.setup_stand_in).value());
  EXPECT_GT(site.setup_bytes, 2u * read_buffer_size) << "the stand-in should take several reads";
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A power cut right after the download must not leave an empty setup under the name that is
// checked and run next: its bytes reach the disk before the download counts as done. Wine loses
// nothing at a power cut, so the flush is read from the record.
TEST_F(SetupDownload, TheSetupIsOnTheDiskBeforeTheDownloadCountsAsDone) {
  REQUIRE_TEST_SITE();
  test::RecordedPlatformCalls calls;
  const auto digest = downloads().download_setup(test_site()->release("good") + "/latest/" + setup_name, file);
  ASSERT_TRUE(std::holds_alternative<std::string>(digest));
  std::vector<std::string> flushes;
  for (const auto& line : calls.of("FlushFileBuffers")) flushes.push_back(lower(line));
  EXPECT_EQ(flushes, std::vector<std::string>{lower("FlushFileBuffers " + file.utf8())});
}

TEST_F(SetupDownload, RefusesOtherStatusesAndKeepsThePageForTheCaller) {
  REQUIRE_TEST_SITE();
  const auto& site = *test_site();
  EXPECT_EQ(downloads().download_setup(site.release("no-setup") + "/latest/" + setup_name, file),
            UpdateResult<std::string>(UpdateError{"The download site answered HTTP 404. Try again later."}));
  EXPECT_EQ(read_whole_file(file), "<h1>Not Found</h1>\n");
}

TEST_F(SetupDownload, RefusesABodyOverItsCap) {
  REQUIRE_TEST_SITE();
  const std::string url = test_site()->url + "/t/size/200000";
  // The digest sha256sum gives for the site's 200,000-byte pattern.
  EXPECT_EQ(downloads(200'000).download_setup(url, file),
            UpdateResult<std::string>("08e95ad5557d1b8406b58cbda74dba77123f94955dc79f160c4e53d61fa99c13"));
  EXPECT_EQ(downloads(199'999).download_setup(url, file),
            UpdateResult<std::string>(UpdateError{url + " is larger than any Kestal download: refusing it."}));
}

TEST_F(SetupDownload, AFileThatCannotBeMadeIsReported) {
  REQUIRE_TEST_SITE();
  const auto reply = downloads().download_setup(test_site()->release("good") + "/latest/" + setup_name,
                                                temp.path() / "missing folder" / FilePath(setup_name));
  ASSERT_TRUE(std::holds_alternative<UpdateError>(reply));
  const std::string& message = std::get<UpdateError>(reply).message;
  EXPECT_EQ(message.rfind("Couldn't save the download: ", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with(" (error 3)")) << message;  // ERROR_PATH_NOT_FOUND
}

}  // namespace
}  // namespace kestal::win
