// The sign-in screen copy with real processes: the real elevation request ("runas") starts a
// stand-in powershell.exe in a system folder of the test's own (or, for the worker, in the
// system's own), which records its command line and working folder; a WINDIR pointing at a
// folder with another stand-in must never be followed.
#include <windows.h>

#include <shellapi.h>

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

std::wstring to_wide_for_test(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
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

// The real elevation request with a system folder of the test's own.
class TestSystemFolderRunner final : public ElevatedRunner {
 public:
  explicit TestSystemFolderRunner(FilePath system) : system_(std::move(system)) {}
  SystemFolder system_folder() override { return {system_, 0}; }
  ElevatedRun run_elevated(const FilePath& program, std::string_view parameters,
                           const FilePath& working_folder) override {
    return real_.run_elevated(program, parameters, working_folder);
  }

 private:
  FilePath system_;
  win::WinElevatedRunner real_;
};

// What the stand-in PowerShell wrote: its command line and the folder it started in.
struct StandInRecord {
  std::string command_line;
  std::string folder;
};

std::optional<StandInRecord> read_record(const FilePath& record) {
  std::ifstream in(std::filesystem::path(record.wstring()), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto end = text.find('\n');
  if (end == std::string::npos) return StandInRecord{text, ""};
  return StandInRecord{text.substr(0, end), text.substr(end + 1)};
}

// The program a recorded command line started, without its quotes.
std::string started_program(const std::string& command_line, const std::string& parameters) {
  std::string started = command_line.substr(0, command_line.size() - parameters.size());
  while (!started.empty() && started.back() == ' ') started.pop_back();
  if (started.size() >= 2 && started.front() == '"' && started.back() == '"') {
    started = started.substr(1, started.size() - 2);
  }
  return started;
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
    system = root / L"System \u00e9" / L"System32";
    powershell = system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    decoy = windir / L"System32" / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    program = root / L"Programme \u00e9t\u00e9" / L"Kestal";
    appdata = root / L"Zo\u00eb" / L"AppData" / L"Roaming";
    record = root / L"command line.txt";

    for (const FilePath& copy : {powershell, decoy}) {
      make_folders(copy.parent_path());
      ASSERT_TRUE(::CopyFileW(stand_in_file().wstring().c_str(), copy.wstring().c_str(), FALSE))
          << "the stand-in belongs beside the test program: " << utf8(stand_in_file().wstring());
    }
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
    TestSystemFolderRunner runner(system);
    return update_signin_screen(env, program_folder, runner);
  }

  std::optional<StandInRecord> recorded() const { return read_record(record); }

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

  FilePath root, windir, system, powershell, decoy, program, appdata, record;
  std::unique_ptr<ScopedVariable> windir_variable, appdata_variable, record_variable, exit_code_variable;
};

TEST_F(SigninCopyUnderWine, RunsPowerShellFromTheSystemFolderWithTheScriptsParameters) {
  const SigninCopyOutcome outcome = update(program);
  if (const auto why = cannot_elevate(outcome)) GTEST_SKIP() << *why;
  EXPECT_EQ(outcome.kind, Kind::Updated) << outcome.message;
  EXPECT_EQ(outcome.message, "");

  const auto run = recorded();
  ASSERT_TRUE(run) << "the stand-in PowerShell never ran";
  const std::string& line = run->command_line;
  const std::string parameters = expected_parameters();
  ASSERT_GT(line.size(), parameters.size()) << line;
  EXPECT_EQ(line.substr(line.size() - parameters.size()), parameters) << line;
  EXPECT_EQ(started_program(line, parameters), utf8(powershell.wstring()))
      << "the program is PowerShell in the system folder, not under WINDIR";
  EXPECT_EQ(run->folder, utf8(system.wstring())) << "it starts in the system folder";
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
    EXPECT_FALSE(recorded()) << "PowerShell was started: " << recorded()->command_line;

    if (!row.with_script) replace_file(root / L"install.ps1.away", program / L"install.ps1");
    if (!row.with_config) replace_file(root / L"kestal.toml.away", appdata / L"Kestal" / L"kestal.toml");
  }
}

// The stand-in in place of the system's own PowerShell while the object lives; Wine's own
// powershell.exe is moved aside and put back. A run that died half-way left the original
// aside, and it is put back first.
class StandInAsSystemPowerShell {
 public:
  StandInAsSystemPowerShell() {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size())));
    path_ = FilePath(folder) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    aside_ = path_;
    aside_ += ".kestal-test-aside";
    if (path_exists(aside_)) ::MoveFileExW(aside_.wstring().c_str(), path_.wstring().c_str(), MOVEFILE_REPLACE_EXISTING);
    make_folders(path_.parent_path());
    if (path_exists(path_) && !::MoveFileExW(path_.wstring().c_str(), aside_.wstring().c_str(), 0)) return;
    placed_ = ::CopyFileW(stand_in_file().wstring().c_str(), path_.wstring().c_str(), TRUE);
  }
  ~StandInAsSystemPowerShell() {
    if (placed_) ::DeleteFileW(path_.wstring().c_str());
    if (path_exists(aside_)) ::MoveFileExW(aside_.wstring().c_str(), path_.wstring().c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  StandInAsSystemPowerShell(const StandInAsSystemPowerShell&) = delete;
  StandInAsSystemPowerShell& operator=(const StandInAsSystemPowerShell&) = delete;

  bool placed() const { return placed_; }
  const FilePath& path() const { return path_; }

 private:
  FilePath path_, aside_;
  bool placed_ = false;
};

// The worker finds the program folder from the running program's own file, so a copy of this
// test program placed in the program folder plays the app there and prints what it was posted.
// It asks the system for its folder, while WINDIR points at the test's decoy.
TEST_F(SigninCopyUnderWine, TheWorkerRunsTheScriptBesideTheProgramAndPostsTheOutcome) {
  const StandInAsSystemPowerShell stand_in;
  ASSERT_TRUE(stand_in.placed()) << "couldn't put the stand-in at " << utf8(stand_in.path().wstring());
  const FilePath& system_powershell = stand_in.path();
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
    const auto run = recorded();
    ASSERT_TRUE(run) << "the stand-in PowerShell never ran";
    EXPECT_TRUE(run->command_line.ends_with(" " + expected_parameters())) << run->command_line;
    EXPECT_EQ(started_program(run->command_line, expected_parameters()), utf8(system_powershell.wstring()))
        << "the worker runs the system's PowerShell, not the one under WINDIR";
    EXPECT_EQ(run->folder, utf8(system_powershell.parent_path().parent_path().parent_path().wstring()));
  }
}

}  // namespace
}  // namespace kestal::test

namespace kestal::test {
namespace {

std::vector<std::string> split_by_windows(const std::string& line) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(to_wide_for_test(line).c_str(), &count);
  if (!argv) return arguments;
  for (int k = 0; k < count; ++k) arguments.push_back(utf8(argv[k]));
  ::LocalFree(argv);
  return arguments;
}

// The parameter text as the system itself splits it: each path comes back whole, whether the
// program folder is a drive's root, holds spaces or ends in a backslash.
TEST(SigninCopyParameters, CommandLineToArgvWGivesBackEveryPath) {
  const char* folders[] = {"E:\\", "C:\\Program Files\\Kestal \xc3\xa9t\xc3\xa9", "D:\\Kestal\\"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const std::string script = (FilePath(folder) / "install.ps1").utf8();
    const std::string config = "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming\\Kestal\\kestal.toml";
    EXPECT_EQ(split_by_windows("powershell.exe " + powershell_parameters(script, config, folder)),
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-File", script, "-MachinePart", "-OwnerConfig", config,
                                        "-SourceDir", folder}));
  }
}

}  // namespace
}  // namespace kestal::test
