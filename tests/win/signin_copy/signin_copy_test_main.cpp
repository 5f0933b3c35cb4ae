// The test program doubles as the app in a program folder: see signin_copy_worker_child.h.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "signin_copy_worker_child.h"

int main(int argc, char** argv) {
  int wargc = 0;
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  const bool worker = wargv && wargc == 2 && std::wcscmp(wargv[1], kestal::test::signin_copy_worker_flag) == 0;
  ::LocalFree(wargv);
  if (worker) return kestal::test::run_signin_copy_worker();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
