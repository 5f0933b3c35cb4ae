// The sign-in screen copy with real processes: the real elevation request ("runas") starts a
// stand-in powershell.exe under a WINDIR of the test's own, which records its command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "signin_copy_worker_child.h"
#include "files/file_system.h"
#include "support/child_process.h"
#include "sys/process_environment.h"
#include "tray/signin_screen_copy.h"
#include "tray/win_elevated_runner.h"

namespace kestal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = SigninCopyOutcome::Kind;

constexpr const char* run_setup_again = "Run the Kestal setup again at this PC to update the sign-in screen.";
constexpr const char* no_settings_folder = "Kestal's settings folder wasn't found.";

// Sets one variable of this process and puts back what it was when the object goes away, so
// that a failing test leaves the next one the environment it started with.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value) : name_(std::move(name)) {
    std::wstring old(32768, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name_.c_str(), old.data(), static_cast<DWORD>(old.size()));
    if (n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      old.resize(n < old.size() ? n : 0);
      old_ = std::move(old);
    }
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void set(const std::optional<std::wstring>& value) const {
    ::SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// Makes a folder the current one and goes back to the old one when the object goes away.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const FilePath& folder) : old_(fs::current_path()) {
    fs::current_path(folder.wstring());
  }
  ~ScopedCurrentFolder() {
    std::error_code ignored;
    fs::current_path(old_, ignored);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path old_;
};

// UTF-8 through the system's own conversion rather than the app's helper, so that the expected
// texts do not share a conversion fault with the code under test.
std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void write_file(const FilePath& file, const std::string& text) {
  make_folders(file.parent_path());
  write_whole_file(file, text);
}

FilePath stand_in_file() {
  return FilePath(own_path()).parent_path() / L"" KESTAL_STAND_IN_FILE;
}

FilePath unique_temp_root() {
  static int made = 0;
  std::wstring temp(MAX_PATH + 1, L'\0');
  temp.resize(::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
  return FilePath(temp) /
         FilePath(L"kestal-signin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++made));
}

// Under Wine "runas" starts the program at once without any prompt. A refusal that is not
// about where the program is means this Wine cannot run the adapter at all; "file not found"
// or "path not found" would mean the code looked for PowerShell in the wrong place.
std::optional<std::string> cannot_elevate(const SigninCopyOutcome& outcome) {
  const std::string refused = "Couldn't ask for an administrator (error ";
  if (outcome.kind != Kind::Failed || outcome.message.rfind(refused, 0) != 0) return std::nullopt;
  const std::string error = outcome.message.substr(refused.size());
  if (error.rfind("2)", 0) == 0 || error.rfind("3)", 0) == 0) return std::nullopt;
  return "this Wine's shell refused the \"runas\" verb: " + outcome.message;
}

// A folder tree under %TEMP% for one test, removed with everything in it afterwards, with
// WINDIR, APPDATA and the stand-in's variables pointing into it. The names hold spaces and
// letters beyond ASCII, which both the quoting and the UTF-16 edge must carry.
class SigninCopyUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    root = unique_temp_root();
    windir = root / L"Windows \u00e9";
    powershell = windir / L"System32" / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    program = root / L"Programme \u00e9t\u00e9" / L"Kestal";
    appdata = root / L"Zo\u00eb" / L"AppData" / L"Roaming";
    record = root / L"command line.txt";

    make_folders(powershell.parent_path());
    ASSERT_TRUE(::CopyFileW(stand_in_file().wstring().c_str(), powershell.wstring().c_str(), FALSE))
        << "the stand-in belongs beside the test program: " << utf8(stand_in_file().wstring());
    write_file(program / L"install.ps1", "exit 0\r\n");
    write_file(appdata / L"Kestal" / L"kestal.toml", "[service]\r\n");

    windir_variable = std::make_unique<ScopedVariable>(L"WINDIR", windir.wstring());
    appdata_variable = std::make_unique<ScopedVariable>(L"APPDATA", appdata.wstring());
    record_variable = std::make_unique<ScopedVariable>(L"KESTAL_STAND_IN_RECORD", record.wstring());
    exit_code_variable = std::make_unique<ScopedVariable>(L"KESTAL_STAND_IN_EXIT_CODE", L"0");
  }

  void TearDown() override {
    exit_code_variable.reset();
    record_variable.reset();
    appdata_variable.reset();
    windir_variable.reset();
    std::error_code ignored;
    remove_tree(root);
  }

  SigninCopyOutcome update(const FilePath& program_folder) const {
    const win::ProcessEnvironment env;
    win::WinElevatedRunner runner;
    return update_signin_screen(env, program_folder, runner);
  }

  std::optional<std::string> recorded() const {
    std::ifstream in(std::filesystem::path(record.wstring()), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void forget_record() const {
    std::error_code ignored;
    remove_file(record);
  }

  // The parameter text written out by hand for this tree's folders.
  std::string expected_parameters() const {
    const std::string root_text = utf8(root.wstring());
    const std::string program_text = root_text + "\\Programme \xc3\xa9t\xc3\xa9\\Kestal";
    const std::string config_text = root_text + "\\Zo\xc3\xab\\AppData\\Roaming\\Kestal\\kestal.toml";
    return "-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"" + program_text +
           "\\install.ps1\" -MachinePart -OwnerConfig \"" + config_text + "\" -SourceDir \"" + program_text + "\"";
  }

  FilePath root, windir, powershell, program, appdata, record;
  std::unique_ptr<ScopedVariable> windir_variable, appdata_variable, record_variable, exit_code_variable;
};

TEST_F(SigninCopyUnderWine, RunsPowerShellFromTheWindowsFolderWithTheScriptsParameters) {
  const SigninCopyOutcome outcome = update(program);
  if (const auto why = cannot_elevate(outcome)) GTEST_SKIP() << *why;
  EXPECT_EQ(outcome.kind, Kind::Updated) << outcome.message;
  EXPECT_EQ(outcome.message, "");

  const auto line = recorded();
  ASSERT_TRUE(line) << "the stand-in PowerShell never ran";
  const std::string parameters = expected_parameters();
  ASSERT_GT(line->size(), parameters.size()) << *line;
  EXPECT_EQ(line->substr(line->size() - parameters.size()), parameters) << *line;
  std::string started = line->substr(0, line->size() - parameters.size());
  while (!started.empty() && started.back() == ' ') started.pop_back();
  if (started.size() >= 2 && started.front() == '"' && started.back() == '"') {
    started = started.substr(1, started.size() - 2);
  }
  EXPECT_EQ(started, utf8(powershell.wstring())) << "the program is PowerShell under WINDIR";
}

TEST_F(SigninCopyUnderWine, AScriptThatFailsGivesItsCode) {
  struct Row {
    const wchar_t* exit_code;
    const char* message;
  };
  const Row rows[] = {
      {L"1", "It stopped with code 1. "},
      {L"1603", "It stopped with code 1603. "},
      // Unsigned: an access violation's code must not turn negative on the way.
      {L"3221225477", "It stopped with code 3221225477. "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8(row.exit_code));
    forget_record();
    exit_code_variable->set(row.exit_code);
    const SigninCopyOutcome outcome = update(program);
    if (const auto why = cannot_elevate(outcome)) GTEST_SKIP() << *why;
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, std::string(row.message) + run_setup_again);
    EXPECT_TRUE(recorded()) << "the code must come from a run of the stand-in";
  }
}

// Each check fails before anything is started: an administrator is never asked in vain.
TEST_F(SigninCopyUnderWine, MissingFoldersAndFilesAreReportedWithoutRunningAnything) {
  struct Row {
    const char* situation;
    std::optional<std::wstring> appdata;  // none: unset
    bool with_script;
    bool with_config;
    bool with_program_folder;
    const char* message;
  };
  const std::wstring here = appdata.wstring();
  // The current folder holds an install.ps1, so a check that looked there without a program
  // folder would start PowerShell.
  const ScopedCurrentFolder current(program);
  const Row rows[] = {
      {"APPDATA unset", std::nullopt, true, true, true, no_settings_folder},
      {"APPDATA empty", L"", true, true, true, no_settings_folder},
      {"APPDATA without Kestal in it", root.wstring(), true, true, true, run_setup_again},
      {"no install.ps1", here, false, true, true, run_setup_again},
      {"no kestal.toml", here, true, false, true, run_setup_again},
      {"no program folder", here, true, true, false, run_setup_again},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    appdata_variable->set(row.appdata);
    if (!row.with_script) replace_file(program / L"install.ps1", root / L"install.ps1.away");
    if (!row.with_config) replace_file(appdata / L"Kestal" / L"kestal.toml", root / L"kestal.toml.away");

    const SigninCopyOutcome outcome = update(row.with_program_folder ? program : FilePath());
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_FALSE(recorded()) << "PowerShell was started: " << recorded().value_or("");

    if (!row.with_script) replace_file(root / L"install.ps1.away", program / L"install.ps1");
    if (!row.with_config) replace_file(root / L"kestal.toml.away", appdata / L"Kestal" / L"kestal.toml");
  }
}

// The worker finds the program folder from the running program's own file, so a copy of this
// test program placed in the program folder plays the app there and prints what it was posted.
TEST_F(SigninCopyUnderWine, TheWorkerRunsTheScriptBesideTheProgramAndPostsTheOutcome) {
  const FilePath app = program / L"kestal-app.exe";
  ASSERT_TRUE(::CopyFileW(own_path().c_str(), app.wstring().c_str(), FALSE));
  struct Row {
    const wchar_t* exit_code;
    Kind kind;
    std::string message;
  };
  const Row rows[] = {
      {L"0", Kind::Updated, ""},
      {L"2", Kind::Failed, "It stopped with code 2. " + std::string(run_setup_again)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8(row.exit_code));
    forget_record();
    exit_code_variable->set(row.exit_code);
    ChildProcess::Options options;
    options.capture_stdout = true;
    ChildProcess child(quoted(app.wstring()) + L" " + signin_copy_worker_flag, options);
    ASSERT_TRUE(child.started());
    const std::string printed = child.read_stdout();
    ASSERT_EQ(child.wait_for_exit(120s), 0u) << printed;
    const auto outcome = outcome_from_text(printed);
    ASSERT_TRUE(outcome) << "not an outcome: " << printed;
    if (const auto why = cannot_elevate(*outcome)) GTEST_SKIP() << *why;
    EXPECT_EQ(outcome->kind, row.kind);
    EXPECT_EQ(outcome->message, row.message);
    const auto line = recorded();
    ASSERT_TRUE(line) << "the stand-in PowerShell never ran";
    EXPECT_TRUE(line->ends_with(" " + expected_parameters())) << *line;
  }
}

}  // namespace
}  // namespace kestal::test
