// The real program's smoke test on a machine without the WebView2 runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/child_process.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// A copy of the program alone in a folder of its own, without the loader beside it.
class LonelyProgram {
 public:
  LonelyProgram() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = FilePath(temp) / FilePath(L"kestal-smoke-" + std::to_wstring(::GetCurrentProcessId()));
    make_folders(folder_);
    std::filesystem::copy_file(KESTAL_APP_EXE, exe().wstring(), std::filesystem::copy_options::overwrite_existing);
  }
  ~LonelyProgram() {
    remove_tree(folder_);
  }
  FilePath exe() const { return folder_ / L"kestal-app.exe"; }

 private:
  FilePath folder_;
};

TEST(SmokeMode, WithoutARuntimeItSaysSoOnOneLineAndEndsWithThree) {
  ASSERT_TRUE(is_regular_file(FilePath(KESTAL_APP_EXE).parent_path() / L"WebView2Loader.dll"))
      << "the build did not put the loader beside the program";
  LonelyProgram lonely;
  struct Case {
    const char* name;
    std::wstring exe;
    const char* reason;  // how the line goes on after "no WebView2 runtime: "
  };
  const Case cases[] = {
      {"Microsoft's loader beside the program", KESTAL_APP_EXE, "the WebView2 runtime isn't installed"},
      {"no loader beside the program", lonely.exe().wstring(),
       "WebView2Loader.dll couldn't be loaded from the program's folder"},
  };
  for (const auto& c : cases) {
    ChildProcess::Options options;
    options.capture_stdout = true;
    ChildProcess child(test::quoted(c.exe) + L" --smoke-test", options);
    ASSERT_TRUE(child.started()) << c.name;
    const std::string out = child.read_stdout();
    EXPECT_EQ(child.wait_for_exit(60s), 3u) << c.name;
    const std::string start = std::string("no WebView2 runtime: ") + c.reason;
    EXPECT_TRUE(out.starts_with(start)) << c.name << ": " << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << c.name << ": not one line: " << out;
  }
}

}  // namespace
}  // namespace kestal
