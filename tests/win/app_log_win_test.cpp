#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <vector>

#include "support/child_process.h"
#include "files/file_system.h"
#include "sys/app_log.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

std::string read_all(const FilePath& file) {
  return read_whole_file(file).value_or("");
}

class AppLogWithReader : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Wine hands out the same few process ids run after run, so a folder named by the id alone may
    // hold what an earlier run left (one killed while a reader held the old log keeps the renamed
    // copy, whose pending delete dies with the Wine server). The tick makes it this run's, and it
    // starts empty.
    root_ = FilePath(temp) / FilePath("kestal-log-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                      std::to_string(::GetTickCount64()));
    remove_tree(root_);
    make_folders(root_ / "Kestal" / "logs");
    old_appdata_.resize(32768);
    old_appdata_.resize(::GetEnvironmentVariableW(L"APPDATA", old_appdata_.data(), 32768));
    ::SetEnvironmentVariableW(L"APPDATA", root_.wstring().c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"APPDATA", old_appdata_.c_str());
    remove_tree(root_);
  }
  FilePath file() const { return root_ / "Kestal" / "logs" / "kestal-app.log"; }

  // Another program opens the log for reading, as a log viewer would, and keeps it open.
  std::unique_ptr<test::ChildProcess> hold_open() {
    test::ChildProcess::Options options;
    options.capture_stdout = true;
    options.pipe_stdin = true;
    auto reader = std::make_unique<test::ChildProcess>(
        test::quoted(test::own_path()) + L" --hold-open " + test::quoted(file().wstring()), options);
    EXPECT_TRUE(reader->started());
    // Waiting for this line means the child already has the file open when the test goes on to
    // write.
    EXPECT_EQ(reader->read_stdout_line(), "open") << "the reader could not open the log";
    return reader;
  }

  FilePath root_;
  std::wstring old_appdata_;
};

TEST_F(AppLogWithReader, AppendsWhileAnotherProgramReads) {
  app_log("first");
  auto reader = hold_open();
  ASSERT_FALSE(reader->wait_for_exit(0ms)) << "the reader holds the file";
  app_log("second");
  const std::string all = read_all(file());
  EXPECT_NE(all.find(" first\n"), std::string::npos);
  EXPECT_NE(all.find(" second\n"), std::string::npos);
  reader->close_stdin();
  ASSERT_EQ(reader->wait_for_exit(60s), std::optional<DWORD>(0)) << "the reader did not end";
}

TEST_F(AppLogWithReader, DeletesAnOversizeLogWhileAnotherProgramReads) {
  // Written with a handle no child can inherit (the C runtime's streams make inheritable ones),
  // so that only the reader holds the old log once the line is in.
  ASSERT_FALSE(write_whole_file(file(), std::string(1'048'577, 'x')));
  auto reader = hold_open();
  ASSERT_FALSE(reader->wait_for_exit(0ms)) << "the reader holds the file";
  app_log("fresh");
  const std::string all = read_all(file());
  EXPECT_LT(all.size(), 100u) << "the oversize log was deleted";
  EXPECT_NE(all.find(" fresh\n"), std::string::npos);
  reader->close_stdin();
  ASSERT_EQ(reader->wait_for_exit(60s), std::optional<DWORD>(0)) << "the reader did not end";
  std::vector<std::wstring> left;
  for (const FilePath& entry : folder_entries(file().parent_path())) {
    left.push_back(entry.filename().wstring());
  }
  EXPECT_EQ(left, std::vector<std::wstring>{L"kestal-app.log"}) << "nothing of the old log stays once the reader let go";
}

}  // namespace
}  // namespace kestal::win
