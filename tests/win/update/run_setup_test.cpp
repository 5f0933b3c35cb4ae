// Starting the setup: its command line, standard handles, environment and the way out of a job.
#include "update/run_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/fakes.h"
#include "scoped_environment.h"
#include "setup_record.h"
#include "support/child_process.h"
#include "test_site.h"
#include "files/file_system.h"

namespace kestal::win {
namespace {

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
  const auto failure = run_setup(folder / "missing-setup.exe");
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->message.starts_with("Couldn't start the setup: ")) << failure->message;
  EXPECT_TRUE(failure->message.ends_with(" (error 2)")) << failure->message;  // ERROR_FILE_NOT_FOUND
  EXPECT_FALSE(test::wait_for_setup_record(record, 1s)) << "something ran instead";
}

}  // namespace
}  // namespace kestal::win
