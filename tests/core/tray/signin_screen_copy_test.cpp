#include "tray/signin_screen_copy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

namespace fs = std::filesystem;
using Kind = SigninCopyOutcome::Kind;

constexpr const char* run_setup_again = "Run the Kestal setup again at this PC to update the sign-in screen.";

class FakeRunner final : public ElevatedRunner {
 public:
  ElevatedRun run_elevated(const FilePath& program, std::string_view parameters) override {
    calls.push_back({program, std::string(parameters)});
    return answer;
  }
  struct Call {
    FilePath program;
    std::string parameters;
  };
  std::vector<Call> calls;
  ElevatedRun answer{ElevatedRun::Kind::ended, 0, 0};
};

void touch(const FilePath& file) {
  make_folders(file.parent_path());
  write_whole_file(file, "x");
}

// A program folder holding install.ps1 and an APPDATA whose Kestal folder holds kestal.toml,
// both with names that are not plain ASCII.
class SigninScreenCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(program / "install.ps1");
    touch(appdata / "Kestal" / "kestal.toml");
    env.set("APPDATA", appdata.utf8());
    env.set("WINDIR", "D:\\Win");
  }

  SigninCopyOutcome update() { return update_signin_screen(env, program, runner); }

  test::TempFolder temp;
  FilePath program = temp.path() / FilePath("Programme \xc3\xa9t\xc3\xa9") / "Kestal";
  FilePath appdata = temp.path() / FilePath("Zo\xc3\xab") / "AppData" / "Roaming";
  test::FakeEnvironment env;
  FakeRunner runner;
};

TEST_F(SigninScreenCopy, RunsTheInstallerScriptElevated) {
  EXPECT_EQ(update().kind, Kind::Updated);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, FilePath("D:\\Win") / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
  EXPECT_EQ(runner.calls[0].parameters,
            powershell_parameters((program / "install.ps1").utf8(),
                                  (appdata / "Kestal" / "kestal.toml").utf8(), program.utf8()));
}

TEST_F(SigninScreenCopy, PowerShellParameters) {
  EXPECT_EQ(powershell_parameters("C:\\Program Files\\Kestal\\install.ps1",
                                  "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming\\Kestal\\kestal.toml",
                                  "C:\\Program Files\\Kestal"),
            "-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"C:\\Program Files\\Kestal\\install.ps1\" "
            "-MachinePart -OwnerConfig \"C:\\Users\\Zo\xc3\xab\\AppData\\Roaming\\Kestal\\kestal.toml\" -SourceDir "
            "\"C:\\Program Files\\Kestal\"");
}

TEST_F(SigninScreenCopy, PowerShellIsFoundUnderTheWindowsFolder) {
  test::FakeEnvironment no_windir;
  test::FakeEnvironment empty_windir{{"WINDIR", ""}};
  const FilePath fallback = FilePath("C:\\Windows") / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
  EXPECT_EQ(powershell_path(no_windir), fallback);
  EXPECT_EQ(powershell_path(empty_windir), fallback) << "never a path relative to the current folder";
#ifdef _WIN32
  EXPECT_EQ((powershell_path(no_windir)).utf8(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
#endif
}

TEST_F(SigninScreenCopy, MissingFoldersAndFilesAskNoAdministrator) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    FilePath program_folder;
    const char* message;
  };
  const Case cases[] = {
      {"APPDATA unset", [&] { env = test::FakeEnvironment{{"WINDIR", "D:\\Win"}}; }, program,
       "Kestal's settings folder wasn't found."},
      {"APPDATA empty", [&] { env.set("APPDATA", ""); }, program, "Kestal's settings folder wasn't found."},
      {"no install.ps1", [&] { remove_file(program / "install.ps1"); }, program, run_setup_again},
      {"no kestal.toml", [&] { remove_file(appdata / "Kestal" / "kestal.toml"); }, program, run_setup_again},
      {"program folder unknown", [] {}, FilePath(), run_setup_again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange();
    const SigninCopyOutcome outcome = update_signin_screen(env, c.program_folder, runner);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(runner.calls.empty());
  }
}

TEST_F(SigninScreenCopy, OutcomeOfTheElevatedRun) {
  using Run = ElevatedRun::Kind;
  const struct {
    ElevatedRun run;
    Kind kind;
    std::string message;
  } cases[] = {
      {{Run::ended, 0, 0}, Kind::Updated, ""},
      {{Run::refused, 1223, std::nullopt}, Kind::Cancelled, ""},
      {{Run::refused, 5, std::nullopt}, Kind::Failed, "Couldn't ask for an administrator (error 5)."},
      {{Run::refused, 0xFFFFFFFFu, std::nullopt}, Kind::Failed,
       "Couldn't ask for an administrator (error 4294967295)."},
      {{Run::no_process, 0, std::nullopt}, Kind::Failed, "Windows didn't say how it went."},
      {{Run::ended, 0, 1}, Kind::Failed, std::string("It stopped with code 1. ") + run_setup_again},
      {{Run::ended, 0, 0xC0000005u}, Kind::Failed, std::string("It stopped with code 3221225477. ") + run_setup_again},
      {{Run::ended, 0, std::nullopt}, Kind::Failed, std::string("It stopped with code 1. ") + run_setup_again},
  };
  for (const auto& c : cases) {
    runner.answer = c.run;
    const SigninCopyOutcome outcome = update();
    EXPECT_EQ(outcome.kind, c.kind) << c.message;
    EXPECT_EQ(outcome.message, c.message);
  }
}

}  // namespace
}  // namespace kestal
