// The sign-in screen copy must run with administrator rights: the shell is asked for "runas",
// which on Windows brings the consent prompt. Wine runs the program at once either way, so the
// verb is read from the record, and the run itself is seen through the stand-in it started.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "files/file_system.h"
#include "support/child_process.h"
#include "support/recorded_platform_calls.h"
#include "sys/wide_text.h"
#include "tray/win_elevated_runner.h"

namespace kestal::test {
namespace {

TEST(ElevationRequest, AsksTheShellForAnAdministratorAndWaitsForTheProgram) {
  std::wstring temp(MAX_PATH + 1, L'\0');
  temp.resize(::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
  const FilePath record = FilePath(temp) / FilePath(L"kestal-elevation-" + std::to_wstring(::GetCurrentProcessId()) +
                                                    L".txt");
  ::SetEnvironmentVariableW(L"KESTAL_STAND_IN_RECORD", record.wstring().c_str());
  ::SetEnvironmentVariableW(L"KESTAL_STAND_IN_EXIT_CODE", L"7");
  const FilePath program = FilePath(own_path()).parent_path() / L"" KESTAL_STAND_IN_FILE;
  const std::string parameters = "-File \"C:\\Program Files\\Kestal\\install.ps1\" -MachinePart";

  RecordedPlatformCalls calls;
  win::WinElevatedRunner runner;
  const FilePath folder = runner.system_folder().path;
  ASSERT_FALSE(folder.empty());
  const ElevatedRun run = runner.run_elevated(program, parameters, folder);
  ::SetEnvironmentVariableW(L"KESTAL_STAND_IN_RECORD", nullptr);
  ::SetEnvironmentVariableW(L"KESTAL_STAND_IN_EXIT_CODE", nullptr);
  const auto started = read_whole_file(record);
  remove_file(record);

  if (run.kind == ElevatedRun::Kind::refused) {
    GTEST_SKIP() << "this Wine's shell refused \"runas\" (error " << run.error << ")";
  }
  EXPECT_EQ(run.kind, ElevatedRun::Kind::ended);
  EXPECT_EQ(run.exit_code, std::optional<std::uint32_t>(7)) << "waited for the program's end";
  ASSERT_TRUE(started) << "the program never ran";
  // The stand-in writes its command line, then on a second line the folder it was started in.
  const std::size_t end_of_line = started->find('\n');
  ASSERT_NE(end_of_line, std::string::npos) << *started;
  EXPECT_TRUE(started->substr(0, end_of_line).ends_with(parameters)) << *started;
  EXPECT_EQ(::CompareStringOrdinal(win::to_wide(started->substr(end_of_line + 1)).c_str(), -1,
                                   folder.wstring().c_str(), -1, TRUE),
            CSTR_EQUAL)
      << *started;
  EXPECT_EQ(calls.of("ShellExecuteExW"),
            std::vector<std::string>{"ShellExecuteExW verb=runas file=" + win::to_utf8(program.wstring()) +
                                     " parameters=" + parameters + " folder=" + win::to_utf8(folder.wstring()) +
                                     " show=" + std::to_string(SW_HIDE)});
}

}  // namespace
}  // namespace kestal::test
