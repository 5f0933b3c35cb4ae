#include "local/start_script.h"

#include <gtest/gtest.h>

#include <set>

#include "text/utf8_path.h"

namespace kestal {
namespace {

namespace fs = std::filesystem;

TEST(StartScript, SitsBesideTheProgram) {
  EXPECT_EQ(start_script_path(fs::path("prog")), fs::path("prog") / "kestal-start.vbs");
  EXPECT_EQ(start_script_path(fs::path()), fs::path("kestal-start.vbs"));
}

TEST(StartScript, ScriptHostSearchOrder) {
  const fs::path program("prog"), system("sys"), windows("win");
  const struct {
    std::set<fs::path> present;
    std::string path_variable;
    std::optional<fs::path> expected;
  } cases[] = {
      {{program / "wscript.exe", system / "wscript.exe"}, "", program / "wscript.exe"},
      {{system / "wscript.exe", windows / "wscript.exe"}, "", system / "wscript.exe"},
      {{windows / "wscript.exe", fs::path("p1") / "wscript.exe"}, "p1", windows / "wscript.exe"},
      {{fs::path("p2") / "wscript.exe"}, "p1;;\"p2\";p3", fs::path("p2") / "wscript.exe"},
      {{fs::path("p3") / "wscript.exe"}, "p1;p3;", fs::path("p3") / "wscript.exe"},
      {{}, "p1;p2", std::nullopt},
  };
  for (const auto& c : cases) {
    auto is_file = [&](const fs::path& p) { return c.present.count(p) > 0; };
    EXPECT_EQ(find_script_host(program, system, windows, c.path_variable, is_file), c.expected) << c.path_variable;
  }
  // An unknown program folder is skipped rather than searched as the current folder.
  auto only_bare = [](const fs::path& p) { return p == fs::path("wscript.exe"); };
  EXPECT_EQ(find_script_host(fs::path(), fs::path(), fs::path(), "", only_bare), std::nullopt);
}

TEST(StartScript, QuotesLikeTheWindowsCommandLine) {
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
