#include "tray/signin_screen_copy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fakes.h"
#include "core/text/command_line_split.h"
#include "files/file_system.h"

namespace kestal {
namespace {

namespace fs = std::filesystem;
using Kind = SigninCopyOutcome::Kind;

constexpr const char* run_setup_again = "Run the Kestal setup again at this PC to update the sign-in screen.";

class FakeRunner final : public ElevatedRunner {
 public:
  SystemFolder system_folder() override { return system; }
  ElevatedRun run_elevated(const FilePath& program, std::string_view parameters,
                           const FilePath& working_folder) override {
    calls.push_back({program, std::string(parameters), working_folder});
    return answer;
  }
  struct Call {
    FilePath program;
    std::string parameters;
    FilePath working_folder;
  };
  std::vector<Call> calls;
  SystemFolder system;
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
    // Anyone may set WINDIR, so it points at a folder of theirs; the system names its own.
    env.set("WINDIR", (temp.path() / "decoy").utf8());
    runner.system = {system, 0};
  }

  SigninCopyOutcome update() { return update_signin_screen(env, program, runner); }

  test::TempFolder temp;
  FilePath program = temp.path() / FilePath("Programme \xc3\xa9t\xc3\xa9") / "Kestal";
  FilePath appdata = temp.path() / FilePath("Zo\xc3\xab") / "AppData" / "Roaming";
  test::FakeEnvironment env;
  FilePath system = temp.path() / "Windows" / "System32";
  FakeRunner runner;
};

TEST_F(SigninScreenCopy, RunsTheInstallerScriptElevatedFromTheSystemFolder) {
  EXPECT_EQ(update().kind, Kind::Updated);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, system / "WindowsPowerShell" / "v1.0" / "powershell.exe");
  EXPECT_EQ(runner.calls[0].working_folder, system);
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

// PowerShell reads its command line by the Windows rules: every path must come back whole,
// the program folder at a drive's root, with spaces or ending in a backslash too.
TEST_F(SigninScreenCopy, TheParametersSplitBackIntoTheirPaths) {
  const char* folders[] = {"E:\\", "C:\\Program Files\\Kestal", "D:\\Kestal apps\\", "C:\\Kestal"};
  for (const char* folder : folders) {
    const std::string script = std::string(folder) + (std::string_view(folder).ends_with("\\") ? "" : "\\") +
                               "install.ps1";
    const std::string config = "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming\\Kestal\\kestal.toml";
    EXPECT_EQ(test::split_command_line("powershell.exe " + powershell_parameters(script, config, folder)),
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-File", script, "-MachinePart", "-OwnerConfig", config,
                                        "-SourceDir", folder}))
        << folder;
  }
}

TEST_F(SigninScreenCopy, NoSystemFolderAsksNoAdministrator) {
  const struct {
    const char* what;
    SystemFolder system;
    const char* message;
  } cases[] = {
      {"the system could not say", {FilePath(), 122}, "Couldn't ask for an administrator (error 122)."},
      {"no reason given", {FilePath(), 0}, "Couldn't ask for an administrator (error 3)."},
      {"a relative folder", {FilePath("Windows") / "System32", 0}, "Couldn't ask for an administrator (error 3)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runner.system = c.system;
    const SigninCopyOutcome outcome = update();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(runner.calls.empty());
  }
}

TEST_F(SigninScreenCopy, MissingFoldersAndFilesAskNoAdministrator) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    FilePath program_folder;
    const char* message;
  };
  const Case cases[] = {
      {"APPDATA unset", [&] { env = test::FakeEnvironment{}; }, program,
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
