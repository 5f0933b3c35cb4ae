// Starting the setup: its command line, standard handles, environment and the way out of a job.
#include "update/run_setup.h"

#include "kept_setup_start.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/fakes.h"
#include "scoped_environment.h"
#include "setup_record.h"
#include "support/child_process.h"
#include "test_site.h"
#include "files/file_system.h"
#include "update/sha256_hex.h"

namespace kestal::win {
namespace {

using test::run_setup;

using namespace std::chrono_literals;

const std::vector<std::string> setup_arguments_text = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/UPDATE=1"};

// Whether the process or thread with this id is gone for good: once it has ended, nothing can
// open it unless somebody still holds a handle to it. The system may take a moment to let go.
template <class Open>
bool released(Open open, DWORD id) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    UniqueHandle still(open(SYNCHRONIZE, FALSE, id));
    if (!still) return true;
    ::WaitForSingleObject(still.get(), 100);
    still.reset();
    ::Sleep(100);
  }
  return false;
}

class RunSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::test_site()) GTEST_SKIP() << "needs the stand-in setup: run it through tests/win/update/run-tests.sh";
    // A folder whose name has a space, with a program named like its first word beside it:
    // the one a badly quoted command line would start instead.
    folder = temp.path() / "Kestal update test";
    make_folders(folder);
    setup = folder / "kestal-windows-x86_64-setup.exe";
    std::filesystem::copy_file(test::std_path(test::test_site()->setup_stand_in), test::std_path(setup));
    std::filesystem::copy_file(test::std_path(test::test_site()->setup_stand_in), test::std_path(temp.path() / "Kestal.exe"));
  }

  test::TempFolder temp;
  FilePath folder, setup;
  FilePath record = temp.path() / "setup-record.txt";
  test::ScopedEnvironment record_variable{L"KESTAL_TEST_SETUP_RECORD", record.wstring()};
};

TEST_F(RunSetup, StartsTheSetupSilentlyOnTheNullDevice) {
  ASSERT_EQ(run_setup(setup), std::nullopt);
  const auto started = test::wait_for_setup_record(record, 30s);
  ASSERT_TRUE(started) << "the setup never ran";
  EXPECT_EQ(started->module, setup.utf8());
  EXPECT_EQ(started->arguments, setup_arguments_text);
  EXPECT_EQ(started->stdin_kind, "null");
  EXPECT_EQ(started->stdout_kind, "null");
  EXPECT_EQ(started->stderr_kind, "null");
  // No working folder is given, so the setup starts in the app's.
  EXPECT_EQ(started->cwd, test::file_path(std::filesystem::current_path()).utf8());
  // Once the setup has ended, no handle of ours keeps its process or thread alive.
  EXPECT_TRUE(released(::OpenProcess, started->process_id)) << "the setup's process handle was kept";
  EXPECT_TRUE(released(::OpenThread, started->thread_id)) << "the setup's thread handle was kept";
}

TEST_F(RunSetup, LeavesAJobWhereItMayAndStaysInItWhereItMayNot) {
  const struct {
    DWORD limits;
    bool in_job;
  } cases[] = {{JOB_OBJECT_LIMIT_BREAKAWAY_OK, false}, {0, true}};
  for (const auto& c : cases) {
    remove_file(record);
    test::ChildProcess helper(test::quoted(test::own_path()) + L" --run-setup-in-job " + std::to_wstring(c.limits) +
                                  L" " + test::quoted(setup.wstring()),
                              {});
    ASSERT_TRUE(helper.started());
    EXPECT_EQ(helper.wait_for_exit(30s), std::optional<DWORD>(0)) << "run_setup failed inside the job";
    const auto started = test::wait_for_setup_record(record, 30s);
    ASSERT_TRUE(started) << "the setup never ran";
    EXPECT_EQ(started->in_job, c.in_job) << "job limits " << c.limits;
    EXPECT_EQ(started->arguments, setup_arguments_text);
  }
}

// The app may hold inheritable handles of its own when it starts the setup; the setup gets the
// null device and nothing else.
TEST_F(RunSetup, TheSetupInheritsOnlyItsStandardHandles) {
  const auto file = temp.path() / "open-in-the-app.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFile held(::CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  test::ScopedEnvironment handle_variable{
      L"KESTAL_TEST_INHERITABLE_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(held.get()))};
  test::ScopedEnvironment file_variable{L"KESTAL_TEST_INHERITABLE_FILE", file.wstring()};

  // The stand-in does see the handle when a process is started the plain way.
  {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // none at all, so the stand-in reads no console
    PROCESS_INFORMATION started{};
    std::wstring line = L"\"" + setup.wstring() + L"\"";
    ASSERT_TRUE(::CreateProcessW(setup.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &started));
    UniqueHandle process(started.hProcess), thread(started.hThread);
    const auto plain = test::wait_for_setup_record(record, 30s);
    ASSERT_TRUE(plain) << "the stand-in never ran";
    ASSERT_TRUE(plain->inherited_test_handle) << "the stand-in cannot see inherited handles";
    ::WaitForSingleObject(process.get(), 30000);
    remove_file(record);
  }

  ASSERT_EQ(run_setup(setup), std::nullopt);
  const auto started = test::wait_for_setup_record(record, 30s);
  ASSERT_TRUE(started) << "the setup never ran";
  EXPECT_FALSE(started->inherited_test_handle) << "the setup inherited the app's file";
  EXPECT_EQ(started->stdin_kind, "null");
  EXPECT_EQ(started->stdout_kind, "null");
  EXPECT_EQ(started->stderr_kind, "null");
}

TEST_F(RunSetup, ASetupThatCannotStartIsReported) {
  const auto missing = run_setup(folder / "missing-setup.exe");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->message.starts_with("Couldn't keep the download: ")) << missing->message;
  EXPECT_TRUE(missing->message.ends_with(" (error 2)")) << missing->message;  // ERROR_FILE_NOT_FOUND

  // A file that is no program is held and checked, and then cannot start.
  const FilePath text = folder / "not-a-program.exe";
  write_whole_file(text, "not a program\r\n");
  const auto failure = run_setup(text);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->message.starts_with("Couldn't start the setup: ")) << failure->message;
  EXPECT_FALSE(test::wait_for_setup_record(record, 1s)) << "something ran instead";
}

// What another program of the user gets from the helper mode of this test program.
DWORD other_program(const wchar_t* mode, const FilePath& file) {
  test::ChildProcess helper(test::quoted(test::own_path()) + L" " + mode + L" " + test::quoted(file.wstring()), {});
  if (!helper.started()) return 0xFFFFFFFFu;
  return helper.wait_for_exit(30s).value_or(0xFFFFFFFEu);
}

// From its second hash until it has started, nobody can change the setup: not write it, not
// move it away to put another file in its place. It can still be started.
TEST_F(RunSetup, TheKeptSetupIsHeldFromItsCheckUntilItStarts) {
  const std::string listed = sha256_hex(read_whole_file(setup).value_or(""));
  {
    auto held = hold_setup(setup, listed);
    ASSERT_TRUE(std::holds_alternative<HeldSetup>(held)) << std::get<UpdateError>(held).message;
    EXPECT_EQ(other_program(L"--try-to-write", setup), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(other_program(L"--try-to-move", setup), 0u) << "the setup was moved away";
    EXPECT_EQ(read_whole_file(setup), read_whole_file(test::test_site()->setup_stand_in));

    auto started = start_setup(std::get<HeldSetup>(held));
    ASSERT_TRUE(std::holds_alternative<UniqueHandle>(started)) << std::get<UpdateError>(started).message;
    held = UpdateError{};
    EXPECT_EQ(wait_for_setup(std::get<UniqueHandle>(started)), 0u);
  }
  ASSERT_TRUE(test::wait_for_setup_record(record, 30s)) << "the held setup never ran";
  // Once the setup has ended and the hold is gone, the same attempt works: it was the hold.
  EXPECT_EQ(other_program(L"--try-to-write", setup), 0u);
}

// Whatever took the setup's place between the download and the hold is not what was signed.
TEST_F(RunSetup, AFileThatChangedBeforeTheHoldIsRefused) {
  const std::string listed = sha256_hex(read_whole_file(setup).value_or(""));
  write_whole_file(setup, read_whole_file(setup).value_or("") + "x");
  const auto held = hold_setup(setup, listed);
  ASSERT_TRUE(std::holds_alternative<UpdateError>(held));
  EXPECT_EQ(std::get<UpdateError>(held).message,
            "The download was damaged or changed on the way, so it wasn't installed. Try again.");
}

TEST_F(RunSetup, WaitingGivesTheSetupsExitCode) {
  for (const std::wstring code : {L"0", L"1", L"3221225477"}) {
    test::ScopedEnvironment exit_code{L"KESTAL_TEST_SETUP_EXIT_CODE", code};
    remove_file(record);
    UniqueHandle process;
    ASSERT_EQ(run_setup(setup, &process), std::nullopt);
    EXPECT_EQ(std::to_wstring(wait_for_setup(process)), code);
  }
}

}  // namespace
}  // namespace kestal::win
