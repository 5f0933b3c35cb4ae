// The real program's start modes: --version, single instance and the reach-only background start.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/event_loop.h"
#include "files/file_system.h"
#include "app/show_signal_watcher.h"
#include "app/single_instance.h"
#include "support/child_process.h"
#include "support/locked_objects.h"
#include "support/wait_until.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::wait_until;

std::wstring app(const wchar_t* arguments) { return test::quoted(KESTAL_APP_EXE) + L" " + arguments; }

bool running_instance_exists() {
  win::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, win::instance_mutex_name));
  return static_cast<bool>(mutex);
}

class TempFolder {
 public:
  TempFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = FilePath(temp) /
            FilePath(L"kestal-e2e-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                     std::to_wstring(::GetTickCount64()));
    make_folders(path_);
  }
  ~TempFolder() {
    remove_tree(path_);
  }
  const FilePath& path() const { return path_; }

 private:
  FilePath path_;
};

TEST(StartModes, VersionReachesAPipe) {
  for (const wchar_t* arguments : {L"--version", L"--background --version", L"--smoke-test --version"}) {
    ChildProcess::Options options;
    options.capture_stdout = true;
    ChildProcess child(app(arguments), options);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.read_stdout(), std::string("kestal-app ") + KESTAL_APP_VERSION + "\n");
    EXPECT_EQ(child.wait_for_exit(10s), 0u);
  }
}

// This test plays the running app with the same kernel objects and the same watcher and loop,
// so it can see what a second start sends it.
class RunningInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(running_instance_exists()) << "another Kestal runs in this Wine session";
    claim_ = win::claim_single_instance();
    ASSERT_EQ(claim_.outcome, InstanceMutex::Created);
    signal_ = win::create_show_signal();
    ASSERT_TRUE(signal_);
    win::start_show_signal_watcher(signal_.get(), loop_.proxy());
  }

  // Shows received before the child exits and `settle` has passed after it: a show the child sent
  // reaches the loop a moment after, and none within `settle` is none.
  int shows_while(ChildProcess& child, std::optional<DWORD>& exit_code, std::chrono::milliseconds settle) {
    std::thread watcher([&, proxy = loop_.proxy()] {
      exit_code = child.wait_for_exit(20s);
      std::this_thread::sleep_for(settle);
      proxy.post(event::UpdateFailed{"done"});
    });
    int shows = 0;
    loop_.run([&](LoopInput input, ControlFlow& flow) {
      const auto& ev = std::get<ApplicationEvent>(input);
      if (std::holds_alternative<event::ShowMainWindow>(ev)) ++shows;
      flow = std::holds_alternative<event::UpdateFailed>(ev) ? ControlFlow::exit(0) : ControlFlow::wait();
    });
    watcher.join();
    return shows;
  }

  win::InstanceClaim claim_;
  win::UniqueHandle signal_;
  win::EventLoop loop_;
};

TEST_F(RunningInstance, SecondNormalStartExitsAndShowsTheFirst) {
  ChildProcess second(app(L""), {});
  ASSERT_TRUE(second.started());
  std::optional<DWORD> code;
  EXPECT_EQ(shows_while(second, code, 500ms), 1);
  EXPECT_EQ(code, 0u);
}

TEST_F(RunningInstance, SecondBackgroundStartExitsSilently) {
  ChildProcess second(app(L"--background"), {});
  ASSERT_TRUE(second.started());
  std::optional<DWORD> code;
  EXPECT_EQ(shows_while(second, code, 1s), 0);
  EXPECT_EQ(code, 0u);
}

TEST(StartModes, TwoRealStartsLeaveOneRunning) {
  ASSERT_FALSE(running_instance_exists());
  ChildProcess first(app(L""), {});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(wait_until(running_instance_exists, 20s)) << "the first start never claimed the instance";
  ChildProcess second(app(L""), {});
  EXPECT_EQ(second.wait_for_exit(20s), 0u);
  EXPECT_FALSE(first.wait_for_exit(0ms)) << "the first start keeps running";
  first.kill();
  EXPECT_TRUE(wait_until([] { return !running_instance_exists(); }, 10s));
}

// A copy run as administrator holds the mutex and the show signal with security that admits
// administrators only, so a normal start can open neither of them.
TEST(StartModes, ACopyWithOtherRightsCountsAsRunning) {
  ASSERT_FALSE(running_instance_exists());
  win::UniqueHandle mutex = test::create_locked_mutex(win::instance_mutex_name);
  win::UniqueHandle signal = test::create_locked_event(win::show_signal_name);
  ASSERT_TRUE(mutex);
  ASSERT_TRUE(signal);
  {
    win::UniqueHandle plain(::CreateMutexW(nullptr, FALSE, win::instance_mutex_name));
    const DWORD error = ::GetLastError();
    ASSERT_FALSE(plain);
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }

  TempFolder appdata;
  ChildProcess::Options options;
  options.environment[L"APPDATA"] = appdata.path().wstring();
  for (const wchar_t* arguments : {L"", L"--background"}) {
    ChildProcess second(app(arguments), options);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_for_exit(20s), 0u) << "a second copy ran beside the first: [" << arguments << "]";
  }
  EXPECT_EQ(::WaitForSingleObject(signal.get(), 0), WAIT_TIMEOUT) << "nobody could have set it";
  EXPECT_FALSE(read_whole_file(appdata.path() / "Kestal" / "logs" / "kestal-app.log").has_value())
      << "a start that finds a copy running writes nothing on the user's behalf";
}

TEST(StartModes, BackgroundStartInReachOnlyModeEndsAtOnce) {
  ASSERT_FALSE(running_instance_exists());
  TempFolder local;
  make_folders(local.path() / "Kestal");
  ChildProcess::Options options;
  options.environment[L"LOCALAPPDATA"] = local.path().wstring();

  // Without the marker a background start stays, holding the instance.
  ChildProcess ordinary(app(L"--background"), options);
  ASSERT_TRUE(wait_until(running_instance_exists, 20s));
  EXPECT_FALSE(ordinary.wait_for_exit(0ms));
  ordinary.kill();
  ASSERT_TRUE(wait_until([] { return !running_instance_exists(); }, 10s));

  write_whole_file(local.path() / "Kestal" / "reach-only", "\n");
  ChildProcess reach_only(app(L"--background"), options);
  EXPECT_EQ(reach_only.wait_for_exit(20s), 0u);
  EXPECT_FALSE(running_instance_exists());
}

}  // namespace
}  // namespace kestal
