/*
 * Both path styles are checked in one build, since each table names its style as a template
 * argument. The component, joining and comparison tests turn text into paths and compare the text
 * or flags that come back, printing the input on a mismatch. The last test works on disk through
 * FilePath inside one TempFolder and is a single sequence: later steps rely on the folders and
 * files that earlier ones made, replaced or removed.
 */
#include "files/file_path.h"

#include <gtest/gtest.h>

#include <string>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using WindowsPath = BasicFilePath<PathStyle::windows>;
using PosixPath = BasicFilePath<PathStyle::posix>;

// What std::filesystem::path gives on each platform for the same text.
struct Parts {
  std::string path;
  std::string filename;
  std::string parent;
  // True when something follows the root: "D:" and "D:\" are root alone, while "C:datax.db" has a
  // name after the drive.
  bool relative_part;
  // On Windows this takes both a root name and a root separator; "D:" and "\state.db" have one
  // each and are not absolute.
  bool absolute;
};

TEST(FilePath, WindowsComponents) {
  // A trailing separator leaves an empty filename, so "data\sub\" has the parent "data\sub". The
  // parent drops a whole run of separators, except where the separator is the root, as in
  // "\state.db".
  const Parts cases[] = {
      {"", "", "", false, false},
      {"state.db", "state.db", "", true, false},
      {"D:\\data\\state.db", "state.db", "D:\\data", true, true},
      {"D:/data/state.db", "state.db", "D:/data", true, true},
      {"data\\sub\\", "", "data\\sub", true, false},
      {"data\\\\sub", "sub", "data", true, false},
      {"D:\\", "", "D:\\", false, true},
      {"D:", "", "D:", false, false},
      {"C:datax.db", "datax.db", "C:", true, false},
      {"\\state.db", "state.db", "\\", true, false},
      {"\\\\server\\share\\file", "file", "\\\\server\\share", true, true},
      {"\\\\server", "", "\\\\server", false, false},
      {"C\xc3\xa9line\\Kestal", "Kestal", "C\xc3\xa9line", true, false},
  };
  for (const auto& c : cases) {
    const WindowsPath path(c.path);
    EXPECT_EQ(path.filename().utf8(), c.filename) << c.path;
    EXPECT_EQ(path.parent_path().utf8(), c.parent) << c.path;
    EXPECT_EQ(path.has_filename(), !c.filename.empty()) << c.path;
    EXPECT_EQ(path.has_relative_path(), c.relative_part) << c.path;
    EXPECT_EQ(path.is_absolute(), c.absolute) << c.path;
  }
}

TEST(FilePath, PosixComponents) {
  // Only the slash separates here, so the last case is one filename, backslashes and drive
  // included, with no parent.
  const Parts cases[] = {
      {"", "", "", false, false},
      {"state.db", "state.db", "", true, false},
      {"/data/state.db", "state.db", "/data", true, true},
      {"data/sub/", "", "data/sub", true, false},
      {"/", "", "/", false, true},
      {"/state.db", "state.db", "/", true, true},
      {"D:\\data\\state.db", "D:\\data\\state.db", "", true, false},
  };
  for (const auto& c : cases) {
    const PosixPath path(c.path);
    EXPECT_EQ(path.filename().utf8(), c.filename) << c.path;
    EXPECT_EQ(path.parent_path().utf8(), c.parent) << c.path;
    EXPECT_EQ(path.has_relative_path(), c.relative_part) << c.path;
    EXPECT_EQ(path.is_absolute(), c.absolute) << c.path;
  }
}

TEST(FilePath, Joining) {
  struct Case {
    std::string left, right, windows, posix;
  };
  // A right side on another drive replaces the left. On Windows "\abs" keeps the left drive and
  // gives "C:\abs", while "C:rel" on the same drive drops its prefix and is appended. A bare "C:"
  // gets no separator, which would make a drive-relative path absolute. An empty right side still
  // adds one.
  const Case cases[] = {
      {"", "logs", "logs", "logs"},
      {"base", "Kestal", "base\\Kestal", "base/Kestal"},
      {"base/", "Kestal", "base/Kestal", "base/Kestal"},
      {"base\\", "Kestal", "base\\Kestal", "base\\/Kestal"},
      {"C:", "local-key", "C:local-key", "C:/local-key"},
      {"C:\\", "x", "C:\\x", "C:\\/x"},
      {"base", "/abs", "/abs", "/abs"},
      {"C:\\base", "\\abs", "C:\\abs", "C:\\base/\\abs"},
      {"C:\\base", "D:\\other", "D:\\other", "C:\\base/D:\\other"},
      {"C:\\base", "D:rel", "D:rel", "C:\\base/D:rel"},
      {"C:\\base", "C:rel", "C:\\base\\rel", "C:\\base/C:rel"},
      {"base", "", "base\\", "base/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((WindowsPath(c.left) / WindowsPath(c.right)).utf8(), c.windows) << c.left << " / " << c.right;
    EXPECT_EQ((PosixPath(c.left) / PosixPath(c.right)).utf8(), c.posix) << c.left << " / " << c.right;
  }
  WindowsPath partial("D:\\update\\setup.exe");
  // Unlike the slash operator, this extends the last component and puts no separator in between.
  partial += ".part";
  EXPECT_EQ(partial.utf8(), "D:\\update\\setup.exe.part");
}

TEST(FilePath, ComparesComponentByComponent) {
  struct Case {
    std::string a, b;
    bool windows_equal, posix_equal;
  };
  // Runs of separators count as one, but a trailing one adds an empty last component, so "a/b/"
  // differs from "a/b". Letter case counts under both styles.
  const Case cases[] = {
      {"a/b", "a/b", true, true},
      {"a//b", "a/b", true, true},
      {"a/b", "a\\b", true, false},
      {"a/b/", "a/b", false, false},
      {"/a", "a", false, false},
      {"C:a", "C:\\a", false, false},
      {"//server/x", "\\\\server\\x", true, false},
      {"a/B", "a/b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsPath(c.a) == WindowsPath(c.b), c.windows_equal) << c.a << " vs " << c.b;
    EXPECT_EQ(PosixPath(c.a) == PosixPath(c.b), c.posix_equal) << c.a << " vs " << c.b;
  }
  // Ordering agrees with equality, so paths can key a map.
  EXPECT_FALSE(WindowsPath("a//b") < WindowsPath("a/b"));
  EXPECT_FALSE(WindowsPath("a/b") < WindowsPath("a//b"));
  EXPECT_TRUE(WindowsPath("a/b") < WindowsPath("a/c"));
  EXPECT_TRUE(WindowsPath("a") < WindowsPath("a/b"));
}

TEST(FileSystem, FoldersFilesAndTrees) {
  test::TempFolder temp;
  const FilePath deep = temp.path() / "one" / "two" / "three";
  // For the folder, write and replace calls a false result means success; for file_size and
  // read_whole_file it means there is no value.
  EXPECT_FALSE(make_folders(deep));
  EXPECT_FALSE(make_folders(deep)) << "an existing folder is success";
  EXPECT_TRUE(is_directory(deep));
  EXPECT_FALSE(is_regular_file(deep));
  EXPECT_FALSE(file_size(deep));

  const FilePath file = deep / "caf\xc3\xa9.txt";
  EXPECT_FALSE(write_whole_file(file, "first"));
  // The explicit length keeps the zero byte, where a plain literal would end at "a". Going from
  // five bytes to three also shows that the old content is cut off.
  EXPECT_FALSE(write_flushed_file(file, std::string("a\0b", 3)));
  EXPECT_EQ(read_whole_file(file), std::string("a\0b", 3));
  EXPECT_EQ(file_size(file), 3u);
  EXPECT_TRUE(is_regular_file(file));
  EXPECT_FALSE(read_whole_file(deep)) << "a folder is not a file";
  EXPECT_TRUE(make_folders(file / "below")) << "a file stands where a folder should be";

  const FilePath other = temp.path() / "one" / "other.txt";
  EXPECT_FALSE(write_whole_file(other, "other"));
  // The target already exists and is overwritten, and the source name is gone afterwards, so the
  // same call fails the second time.
  EXPECT_FALSE(replace_file(other, file));
  EXPECT_EQ(read_whole_file(file), "other");
  EXPECT_FALSE(path_exists(other));
  EXPECT_TRUE(replace_file(other, file)) << "nothing left to rename";

  EXPECT_EQ(test::entry_names(temp.path() / "one"), std::vector<std::string>{"two"});
  EXPECT_FALSE(remove_file(temp.path() / "one" / "two")) << "a folder that is not empty stays";
  remove_tree(temp.path() / "one");
  EXPECT_FALSE(path_exists(temp.path() / "one"));
  // A missing folder lists as empty.
  EXPECT_TRUE(folder_entries(temp.path() / "one").empty());
  EXPECT_FALSE(remove_file(temp.path() / "one"));
}

}  // namespace
}  // namespace kestal
