/*
 * Checks that the app log can still be appended to, or deleted when it has grown too big, while
 * another process has it open for reading. The fixture points APPDATA at a temporary folder, so
 * app_log writes there and not to the user's own log. A child process plays the reader: it prints
 * a line once the file is open and lets go when its stdin closes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/child_process.h"
#include "core/std_paths.h"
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
    root_ = FilePath(temp) / FilePath("kestal-log-" + std::to_string(::GetCurrentProcessId()));
    make_folders(root_ / "Kestal" / "logs");
    old_appdata_.resize(32768);
    // The call returns the length without the closing null, so this cuts the buffer down to the
    // value itself.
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
  ASSERT_FALSE(reader->wait_for_exit(300ms)) << "the reader holds the file";
  app_log("second");
  const std::string all = read_all(file());
  EXPECT_NE(all.find(" first\n"), std::string::npos);
  EXPECT_NE(all.find(" second\n"), std::string::npos);
  reader->close_stdin();
  EXPECT_EQ(reader->wait_for_exit(5s), 0u);
}

TEST_F(AppLogWithReader, DeletesAnOversizeLogWhileAnotherProgramReads) {
  {
    std::ofstream big(test::std_path(file()), std::ios::binary);
    // One byte over 1 MiB (1,048,576 + 1). The block closes the stream, so everything is written
    // before the reader opens the file.
    big << std::string(1'048'577, 'x');
  }
  auto reader = hold_open();
  ASSERT_FALSE(reader->wait_for_exit(300ms));
  app_log("fresh");
  const std::string all = read_all(file());
  EXPECT_LT(all.size(), 100u) << "the oversize log was deleted";
  EXPECT_NE(all.find(" fresh\n"), std::string::npos);
  reader->close_stdin();
  EXPECT_EQ(reader->wait_for_exit(5s), 0u);
  std::vector<std::wstring> left;
  // Windows can keep a deleted file's name in its folder until the last handle closes, so the
  // folder is listed after the reader has exited.
  for (const FilePath& entry : folder_entries(file().parent_path())) {
    left.push_back(entry.filename().wstring());
  }
  EXPECT_EQ(left, std::vector<std::wstring>{L"kestal-app.log"}) << "nothing of the old log stays once the reader let go";
}

}  // namespace
}  // namespace kestal::win
