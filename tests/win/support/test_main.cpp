// Test programs under Wine double as their own helper processes: "--hold-open FILE" opens the
// file the way a log viewer would and keeps it open until standard input closes.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "support/child_process.h"
#include "sys/unique_handle.h"

namespace {

int hold_open(const wchar_t* path) {
  kestal::win::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 3;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "open\n", 5, nullptr, nullptr);
  char byte;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int wargc = 0;
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  if (wargv && wargc == 3 && std::wcscmp(wargv[1], L"--hold-open") == 0) return hold_open(wargv[2]);
  if (wargv && wargc == 2) {
    if (const auto mode = kestal::test::child_mode(wargv[1])) return mode();
  }
  ::LocalFree(wargv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
