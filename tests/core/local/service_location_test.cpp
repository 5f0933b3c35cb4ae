#include "local/service_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"
#include "text/utf8_path.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::TempFolder;

TEST(ServiceLocation, DataDirNeedsNonEmptyAppData) {
  EXPECT_FALSE(data_dir(FakeEnvironment{}));
  EXPECT_FALSE(data_dir(FakeEnvironment{{"APPDATA", ""}}));
  auto dir = data_dir(FakeEnvironment{{"APPDATA", "base"}});
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, std::filesystem::path("base") / "Kestal");
}

TEST(ServiceLocation, DataDirKeepsNonAsciiText) {
  auto dir = data_dir(FakeEnvironment{{"APPDATA", "C\xc3\xa9line"}});
  ASSERT_TRUE(dir);
  EXPECT_EQ(utf8_from_path(*dir), utf8_from_path(path_from_utf8("C\xc3\xa9line") / "Kestal"));
  EXPECT_EQ(utf8_from_path(dir->parent_path()), "C\xc3\xa9line");
}

TEST(ServiceLocation, ReachOnlyMarkerMustBeARegularFile) {
  TempFolder temp;
  FakeEnvironment env{{"LOCALAPPDATA", utf8_from_path(temp.path())}};
  EXPECT_FALSE(reach_only(env));
  std::filesystem::create_directories(temp.path() / "Kestal" / "reach-only");
  EXPECT_FALSE(reach_only(env)) << "a folder named reach-only does not count";
  std::filesystem::remove(temp.path() / "Kestal" / "reach-only");
  std::ofstream(temp.path() / "Kestal" / "reach-only").put('x');
  EXPECT_TRUE(reach_only(env));
  EXPECT_FALSE(reach_only(FakeEnvironment{{"LOCALAPPDATA", ""}}));
  EXPECT_FALSE(reach_only(FakeEnvironment{}));
}

TEST(ServiceLocation, ServiceLogPath) {
  EXPECT_FALSE(service_log_path(FakeEnvironment{}));
  EXPECT_EQ(service_log_path(FakeEnvironment{{"APPDATA", "a"}}),
            std::filesystem::path("a") / "Kestal" / "logs" / "kestal.out.log");
}

TEST(ServiceLocation, WebAppAddresses) {
  EXPECT_EQ(web_app_url(9091), "http://localhost:9091/");
  EXPECT_EQ(web_app_url(80), "http://localhost:80/");
  EXPECT_EQ(web_app_url(0), "http://localhost:0/");
  EXPECT_EQ(phone_link_url(65535), "http://localhost:65535/?link=phone");
  EXPECT_EQ(diagnose_url(9091), "http://localhost:9091/desk/diagnose");
}

}  // namespace
}  // namespace kestal
