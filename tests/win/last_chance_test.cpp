#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/last_chance.h"
#include "ground/internal_error.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

TEST(LastChance, AnInternalErrorOnAThreadIsLoggedAndEndsOnlyThatThread) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const auto root = std::filesystem::path(temp) / (L"kestal-panic-" + std::to_wstring(::GetCurrentProcessId()));
  std::filesystem::create_directories(root / "Kestal" / "logs");
  std::wstring old(32768, L'\0');
  old.resize(::GetEnvironmentVariableW(L"APPDATA", old.data(), 32768));
  ::SetEnvironmentVariableW(L"APPDATA", root.c_str());

  std::atomic<bool> after{false};
  start_thread("test worker", [] { check_invariant(false, "a worker found a broken invariant"); });
  start_thread("second worker", [&] { after = true; });
  const auto log = root / "Kestal" / "logs" / "kestal-app.log";
  std::string text;
  for (int k = 0; k < 200; ++k) {
    std::ifstream in(log, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!text.empty() && after) break;
    std::this_thread::sleep_for(25ms);
  }
  ::SetEnvironmentVariableW(L"APPDATA", old.c_str());
  EXPECT_TRUE(after) << "the process carried on";
  EXPECT_NE(text.find(" panic: a worker found a broken invariant at "), std::string::npos) << text;
  EXPECT_NE(text.find("last_chance_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("(thread test worker started at "), std::string::npos) << text;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace kestal::win
