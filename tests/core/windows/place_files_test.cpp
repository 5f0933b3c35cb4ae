/*
 * Runs the place file functions against the real file system in a temporary folder: whole-file
 * replacement, unchanged bytes and the error for a missing folder.
 */
#include "windows/place_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"

namespace kestal {
namespace {

// The machine's own file system: native on Linux, the Win32 one under Wine.
TEST(SystemPlaceFiles, ReplacesAFileWholeAndLeavesNoTemporaryBehind) {
  test::TempFolder folder;
  PlaceFileSystem& files = system_place_files();
  const auto file = folder.path() / "main-window.txt";
  EXPECT_TRUE(files.is_directory(folder.path()));
  EXPECT_FALSE(files.is_directory(file));
  EXPECT_EQ(files.read_file(file), std::nullopt);

  ASSERT_EQ(write_place_file(files, file, "96 64 1200 820 0"), std::nullopt);
  // The second text is shorter than the first, so a write that did not replace the whole file
  // would leave a tail behind.
  ASSERT_EQ(write_place_file(files, file, "1 2 400 480 1"), std::nullopt);
  EXPECT_EQ(files.read_file(file), "1 2 400 480 1");
  EXPECT_EQ(test::entry_names(folder.path()), (std::vector<std::string>{"main-window.txt"}));
}

TEST(SystemPlaceFiles, ReadsBytesUnchanged) {
  test::TempFolder folder;
  const auto file = folder.path() / "pc-windows.txt";
  { write_whole_file(file, "a 1 2 3 4 0\r\n\xff"); }
  EXPECT_EQ(system_place_files().read_file(file), "a 1 2 3 4 0\r\n\xff");
  // The byte 0xff cannot occur in UTF-8, so the checked read refuses the whole file that the raw
  // read returned.
  EXPECT_EQ(read_utf8_place_file(system_place_files(), file), std::nullopt);
}

TEST(SystemPlaceFiles, AWriteIntoAMissingFolderFailsWithTheSystemsError) {
  test::TempFolder folder;
  const auto error = write_place_file(system_place_files(), folder.path() / "gone" / "pc-window.txt", "1 2 400 480 0");
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("(error "), std::string::npos) << error->message;
  // The missing folder is not created on the way.
  EXPECT_TRUE(test::entry_names(folder.path()).empty());
}

}  // namespace
}  // namespace kestal
