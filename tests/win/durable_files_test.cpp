// Files that must survive a power cut: what Windows is asked for them, since Wine never loses a
// file's content at a power cut.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "support/recorded_platform_calls.h"
#include "windows/place_files.h"

namespace kestal::win {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class DurableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    root = FilePath(temp) / FilePath("kestal-durable-" + std::to_string(::GetCurrentProcessId()));
    make_folders(root);
  }
  void TearDown() override { remove_tree(root); }
  FilePath root;
};

// A place file is written aside, flushed to the disk, then moved over the old one with the move
// itself written through: a power cut leaves the old place or the new one, never an empty file.
TEST_F(DurableFiles, APlaceFileReachesTheDiskBeforeItReplacesTheOldOne) {
  const FilePath file = root / "main-window.txt";
  ASSERT_FALSE(write_whole_file(file, "old place\n"));
  test::RecordedPlatformCalls calls;
  ASSERT_FALSE(write_place_file(system_place_files(), file, "new place\n"));
  EXPECT_EQ(read_whole_file(file), "new place\n");

  const std::string temporary = file.utf8() + ".new";
  const std::vector<std::string> expected{
      "flushfilebuffers " + lower(temporary),
      // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
      "movefileexw " + lower(temporary) + " -> " + lower(file.utf8()) + " flags=0x9",
  };
  std::vector<std::string> seen;
  for (const auto& line : calls.all()) seen.push_back(lower(line));
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kestal::win
