// Renames of files that a real-time virus scanner holds open without sharing their deletion, as
// scanners do for a few hundred milliseconds after a file was written.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "files/file_system.h"
#include "files/rename_retry.h"
#include "sys/system_error_text.h"
#include "sys/unique_handle.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

// Opens the file as a scanner does: reading, without FILE_SHARE_DELETE, and lets go after the
// hold or once released, whichever comes first.
class ScannerHold {
 public:
  ScannerHold(const FilePath& file, std::chrono::milliseconds hold)
      : file_(::CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!file_) return;
    holder_ = std::thread([this, hold] {
      ::WaitForSingleObject(release_.get(), static_cast<DWORD>(hold.count()));
      file_.reset();
    });
  }
  ~ScannerHold() {
    ::SetEvent(release_.get());
    if (holder_.joinable()) holder_.join();
  }
  ScannerHold(const ScannerHold&) = delete;
  ScannerHold& operator=(const ScannerHold&) = delete;
  bool holding() const { return holder_.joinable(); }

 private:
  UniqueFile file_;
  UniqueHandle release_;
  std::thread holder_;
};

class HeldRename : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    root_ = FilePath(temp) / FilePath("kestal-rename-" + std::to_string(::GetCurrentProcessId()));
    ASSERT_EQ(make_folders(root_), std::nullopt);
    write_both();
  }
  // The place on disk, and the new one beside it waiting to take its name.
  void write_both() {
    ASSERT_EQ(write_whole_file(to(), "96 64 1200 820 0"), std::nullopt);
    ASSERT_EQ(write_flushed_file(from(), "140 90 1200 820 0"), std::nullopt);
  }
  void TearDown() override { remove_tree(root_); }
  FilePath from() const { return root_ / "main-window.txt.new"; }
  FilePath to() const { return root_ / "main-window.txt"; }

  FilePath root_;
};

// The file just written (the new place, the downloaded setup) or the one it replaces is held.
TEST_F(HeldRename, AHoldOfHalfASecondIsWaitedFor) {
  for (const bool source : {true, false}) {
    SCOPED_TRACE(source ? "the new file is held" : "the file it replaces is held");
    write_both();
    ScannerHold scanner(source ? from() : to(), 500ms);
    ASSERT_TRUE(scanner.holding());
    // What the system says while the scanner holds it, as a single try met it.
    const std::wstring probe_target = (root_ / "probe").wstring();
    ASSERT_FALSE(::MoveFileExW(from().wstring().c_str(), (source ? probe_target : to().wstring()).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        << "this system lets a file held without FILE_SHARE_DELETE be renamed";
    ASSERT_TRUE(held_by_another_program(::GetLastError())) << "error " << ::GetLastError();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(replace_file(from(), to()), std::nullopt);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("figure: the rename waited %.0f ms for a scanner's hold of 500 ms\n", took);
    EXPECT_EQ(read_whole_file(to()), std::optional<std::string>("140 90 1200 820 0"));
    EXPECT_FALSE(path_exists(from()));
  }
}

// A hold far beyond the patience: the rename gives up after about 3 s with the system's text,
// the message a single try gave before, and leaves both files as they were.
TEST_F(HeldRename, AHoldOfTenSecondsFailsWithTheSystemsMessageAfterThePatience) {
  ScannerHold scanner(from(), 10s);
  ASSERT_TRUE(scanner.holding());
  ASSERT_FALSE(::MoveFileExW(from().wstring().c_str(), to().wstring().c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  const std::string single_try = system_error_text(::GetLastError());

  const auto start = std::chrono::steady_clock::now();
  const auto error = replace_file(from(), to());
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("figure: the rename gave up after %.0f ms of a scanner's hold of 10 s\n",
              std::chrono::duration<double, std::milli>(took).count());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, single_try);
  EXPECT_GE(took, rename_patience) << "gave up before the patience was spent";
  EXPECT_EQ(read_whole_file(to()), std::optional<std::string>("96 64 1200 820 0"));
  EXPECT_TRUE(path_exists(from()));
}

}  // namespace
}  // namespace kestal::win
