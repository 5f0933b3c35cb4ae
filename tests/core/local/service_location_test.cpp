#include "local/service_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::TempFolder;

TEST(ServiceLocation, DataDirNeedsNonEmptyAppData) {
  EXPECT_FALSE(data_dir(FakeEnvironment{}));
  EXPECT_FALSE(data_dir(FakeEnvironment{{"APPDATA", ""}}));
  auto dir = data_dir(FakeEnvironment{{"APPDATA", "base"}});
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, FilePath("base") / "Kestal");
}

TEST(ServiceLocation, DataDirKeepsNonAsciiText) {
  auto dir = data_dir(FakeEnvironment{{"APPDATA", "C\xc3\xa9line"}});
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->utf8(), (FilePath("C\xc3\xa9line") / "Kestal").utf8());
  EXPECT_EQ(dir->parent_path().utf8(), "C\xc3\xa9line");
}

TEST(ServiceLocation, ReachOnlyMarkerMustBeARegularFile) {
  TempFolder temp;
  FakeEnvironment env{{"LOCALAPPDATA", temp.path().utf8()}};
  EXPECT_FALSE(reach_only(env));
  make_folders(temp.path() / "Kestal" / "reach-only");
  EXPECT_FALSE(reach_only(env)) << "a folder named reach-only does not count";
  remove_file(temp.path() / "Kestal" / "reach-only");
  write_whole_file(temp.path() / "Kestal" / "reach-only", "x");
  EXPECT_TRUE(reach_only(env));
  EXPECT_FALSE(reach_only(FakeEnvironment{{"LOCALAPPDATA", ""}}));
  EXPECT_FALSE(reach_only(FakeEnvironment{}));
}

TEST(ServiceLocation, ServiceLogPath) {
  EXPECT_FALSE(service_log_path(FakeEnvironment{}));
  EXPECT_EQ(service_log_path(FakeEnvironment{{"APPDATA", "a"}}),
            FilePath("a") / "Kestal" / "logs" / "kestal.out.log");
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
