/*
 * Covers what happens when a page has to open outside the app's own window: which addresses may go
 * to the shell, where Edge is looked for, and how the two are combined. Environment, program
 * starter and shell are all fakes, so nothing is really started. open_as_app tries the first Edge
 * that exists and turns to the default browser when there is none or it doesn't start. The last
 * test settles where the web view keeps its data.
 */
#include "web/browser_fallback.h"

#include <gtest/gtest.h>

#include <set>

#include "core/fakes.h"
#include "files/file_system.h"
#include "web/user_data_folder.h"

namespace kestal {
namespace {

// What comes back is the parser's form: scheme and host in small letters, a slash added after a
// bare host, outer spaces dropped, and an inner space or quote written as %20 or %22. A drive path
// such as C:\Windows parses with the scheme c, so it is refused like any other foreign scheme. A
// bare program name or a share path has no scheme and doesn't parse.
TEST(BrowserAddress, OnlyHttpAndHttpsReachTheShellInTheParsersForm) {
  struct Case {
    const char* address;
    std::optional<std::string> handed;
  };
  const Case cases[] = {
      {"https://kestal.example/help", "https://kestal.example/help"},
      {"http://localhost:9091/desk", "http://localhost:9091/desk"},
      {"HTTPS://Kestal.Example", "https://kestal.example/"},
      {"  https://kestal.example/a b", "https://kestal.example/a%20b"},
      {"https://kestal.example/\"&calc", "https://kestal.example/%22&calc"},
      {"file:///C:/Windows/System32/calc.exe", std::nullopt},
      {"C:\\Windows\\System32\\calc.exe", std::nullopt},
      {"\\\\server\\share\\setup.exe", std::nullopt},
      {"calc.exe", std::nullopt},
      {"mailto:help@kestal.example", std::nullopt},
      {"ms-settings:display", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_address(c.address), c.handed) << c.address;
}

// Only the files put into present exist. Each start is recorded before the preset result is
// returned, so an attempt that fails can still be seen.
class EdgeStarter final : public ProgramStarter {
 public:
  bool is_regular_file(const FilePath& file) override { return present.count(file) > 0; }
  bool start(const FilePath& program, std::string_view argument) override {
    started.emplace_back(program.utf8(), std::string(argument));
    return starts;
  }
  std::set<FilePath> present;
  bool starts = true;
  std::vector<std::pair<std::string, std::string>> started;
};

FilePath edge_under(const std::string& base) {
  return FilePath(base) / "Microsoft" / "Edge" / "Application" / "msedge.exe";
}

// An environment with all three variables set, listed in the order in which Edge is expected to be
// looked for.
const test::FakeEnvironment all_three{{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                      {"ProgramFiles", "C:\\Program Files"},
                                      {"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}};

TEST(EdgeCandidates, InOrderSkippingMissingAndEmptyVariables) {
  EXPECT_EQ(edge_candidates(all_three),
            (std::vector<FilePath>{edge_under("C:\\Program Files (x86)"), edge_under("C:\\Program Files"),
                                                edge_under("C:\\Users\\ana\\AppData\\Local")}));
  // One variable is missing and one is set but empty. Both are skipped; an empty base would
  // otherwise give a path relative to the current folder.
  const test::FakeEnvironment some{{"ProgramFiles", ""}, {"LOCALAPPDATA", "D:\\Local"}};
  EXPECT_EQ(edge_candidates(some), std::vector<FilePath>{edge_under("D:\\Local")});
  EXPECT_TRUE(edge_candidates(test::FakeEnvironment{}).empty());
}

// At most one Edge is tried. In the last row two exist and the first fails to start: the second is
// left alone and the address goes to the default browser.
TEST(OpenAsApp, TheFirstEdgeThatExistsOpensTheAddressAsAnApp) {
  struct Case {
    const char* name;
    std::vector<std::string> present;  // bases whose msedge.exe exists
    bool starts;
    std::optional<std::string> started;  // the Edge started, if any
    bool browser;                        // the default browser opened
  };
  const Case cases[] = {
      {"all present: x86 first", {"C:\\Program Files (x86)", "C:\\Program Files"}, true, "C:\\Program Files (x86)", false},
      {"only per-user", {"C:\\Users\\ana\\AppData\\Local"}, true, "C:\\Users\\ana\\AppData\\Local", false},
      {"none", {}, true, std::nullopt, true},
      {"a failed start goes to the browser, not the next Edge",
       {"C:\\Program Files (x86)", "C:\\Program Files"}, false, "C:\\Program Files (x86)", true},
  };
  // The part after the # has to arrive whole, in the Edge argument as well as in the browser, so
  // the same string is expected in both.
  const std::string address = "http://localhost:9091/#kestal-local=" + std::string(64, 'a');
  for (const auto& c : cases) {
    // Starter and shell are new for each row, so the counts below belong to that row alone.
    EdgeStarter starter;
    starter.starts = c.starts;
    for (const auto& base : c.present) starter.present.insert(edge_under(base));
    test::FakeShell shell;
    open_as_app(address, all_three, starter, shell);
    if (c.started) {
      // Ends the test when nothing was started, since the next two checks read the first entry.
      ASSERT_EQ(starter.started.size(), 1u) << c.name;
      EXPECT_EQ(starter.started[0].first, (edge_under(*c.started)).utf8()) << c.name;
      EXPECT_EQ(starter.started[0].second, "--app=" + address) << c.name;
    } else {
      EXPECT_TRUE(starter.started.empty()) << c.name;
    }
    // Compares the full list, so it also catches an address opened twice, or one opened although
    // Edge had started.
    EXPECT_EQ(shell.opened, c.browser ? std::vector<std::string>{address} : std::vector<std::string>{}) << c.name;
  }
}

// An empty LOCALAPPDATA is treated like a missing one, and both fall back to the temporary folder.
// The two folder names below the base are the same either way.
TEST(UserDataFolder, UnderLocalAppDataElseUnderTheTemporaryFolder) {
  const FilePath temp = FilePath("C:\\Users\\ana\\AppData\\Local\\Temp");
  EXPECT_EQ(user_data_folder(test::FakeEnvironment{{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}}, temp),
            FilePath("C:\\Users\\ana\\AppData\\Local") / "Kestal" / "WebView2");
  EXPECT_EQ(user_data_folder(test::FakeEnvironment{{"LOCALAPPDATA", ""}}, temp), temp / "Kestal" / "WebView2");
  EXPECT_EQ(user_data_folder(test::FakeEnvironment{}, temp), temp / "Kestal" / "WebView2");
}

}  // namespace
}  // namespace kestal
