/*
 * Checks three functions for the start script: its path beside the program, the search for
 * wscript.exe, and the quoting of an argument. The search takes its folders, the path variable and
 * the file check as arguments, so the table runs without touching the disk.
 */
#include "local/start_script.h"

#include <gtest/gtest.h>

#include <set>

#include "files/file_system.h"

namespace kestal {
namespace {

namespace fs = std::filesystem;

TEST(StartScript, SitsBesideTheProgram) {
  EXPECT_EQ(start_script_path(FilePath("prog")), FilePath("prog") / "kestal-start.vbs");
  EXPECT_EQ(start_script_path(FilePath()), FilePath("kestal-start.vbs"));
}

TEST(StartScript, ScriptHostSearchOrder) {
  const FilePath program("prog"), system("sys"), windows("win");
  // The first folder that holds the host wins: program, system, windows, then the path variable
  // from left to right. The entry list p1;;"p2";p3 shows that an empty entry is passed over and
  // that quotes around an entry are not part of the folder.
  const struct {
    std::set<FilePath> present;
    std::string path_variable;
    std::optional<FilePath> expected;
  } cases[] = {
      {{program / "wscript.exe", system / "wscript.exe"}, "", program / "wscript.exe"},
      {{system / "wscript.exe", windows / "wscript.exe"}, "", system / "wscript.exe"},
      {{windows / "wscript.exe", FilePath("p1") / "wscript.exe"}, "p1", windows / "wscript.exe"},
      {{FilePath("p2") / "wscript.exe"}, "p1;;\"p2\";p3", FilePath("p2") / "wscript.exe"},
      {{FilePath("p3") / "wscript.exe"}, "p1;p3;", FilePath("p3") / "wscript.exe"},
      {{}, "p1;p2", std::nullopt},
  };
  for (const auto& c : cases) {
    auto is_file = [&](const FilePath& p) { return c.present.count(p) > 0; };
    EXPECT_EQ(find_script_host(program, system, windows, c.path_variable, is_file), c.expected) << c.path_variable;
  }
  // An unknown program folder is skipped rather than searched as the current folder.
  auto only_bare = [](const FilePath& p) { return p == FilePath("wscript.exe"); };
  EXPECT_EQ(find_script_host(FilePath(), FilePath(), FilePath(), "", only_bare), std::nullopt);
}

TEST(StartScript, QuotesLikeTheWindowsCommandLine) {
  // Backslashes are doubled just where a quote follows. In the last row two become four, and a
  // fifth escapes the quote itself; a trailing backslash is doubled because the closing quote
  // comes next.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(C:\Kestal\kestal-start.vbs)", R"(C:\Kestal\kestal-start.vbs)"},
      {R"(C:\Program Files\Kestal\kestal-start.vbs)", R"("C:\Program Files\Kestal\kestal-start.vbs")"},
      {"", R"("")"},
      {R"(a "b")", R"("a \"b\"")"},
      {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestal
