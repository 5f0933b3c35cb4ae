/*
 * Checks the small Windows helpers against the system itself: icons, the theme setting, the
 * program's folder, text conversion and COM apartments. Icon tests read pixels back through GDI
 * and compare them with named colours. Theme tests write the current user's registry and clear the
 * value afterwards. The COM tests use fresh threads, because an apartment belongs to a thread and
 * must not leak into other tests.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "ground/colours.h"
#include "files/file_system.h"
#include "sys/com_apartment.h"
#include "sys/exe_dir.h"
#include "sys/theme.h"
#include "sys/tray_image.h"
#include "sys/wide_text.h"
#include "support/child_process.h"

namespace kestal::win {
namespace {

// The icon's colour pixels as RGBA, rows from the top.
std::vector<std::uint8_t> pixels_of(HICON icon, int& size) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  // GetIconInfo hands out new bitmaps that the caller must delete, so both are owned here even
  // though the mask is not read.
  UniqueGdiObject colour(info.hbmColor), mask(info.hbmMask);
  BITMAP bm{};
  ::GetObjectW(colour.get(), sizeof bm, &bm);
  size = bm.bmWidth;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for rows from the top; a positive one would deliver them from the
  // bottom.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a pixel the rows need no padding: a 24 by 24 icon takes 24 * 24 * 4 = 2304 bytes.
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(bm.bmWidth * bm.bmHeight * 4));
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, static_cast<HBITMAP>(colour.get()), 0, bm.bmHeight, bgra.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  // GDI delivers blue first, so blue and red change places while green and alpha stay.
  for (std::size_t k = 0; k < bgra.size(); k += 4) std::swap(bgra[k], bgra[k + 2]);
  return bgra;
}

// Row 6, column 7 of a 16-pixel icon starts at byte (6 * 16 + 7) * 4 = 412. The caller must keep
// row and column below n; nothing is checked here.
Rgba at(const std::vector<std::uint8_t>& rgba, int n, int row, int col) {
  const auto* p = &rgba[static_cast<std::size_t>(row * n + col) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(TrayImage, WithoutAnIconResourceTheStandbyIsDrawn) {
  // This test program carries no icon group, so the drawn stand-by must appear.
  UniqueIcon icon = tray_image();
  ASSERT_TRUE(icon);
  int n = 0;
  const auto rgba = pixels_of(icon.get(), n);
  ASSERT_EQ(n, small_icon_size());
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(n * n * 4));
  EXPECT_EQ(at(rgba, n, 0, 0), colour::dark_ground);
  EXPECT_EQ(at(rgba, n, n - 1, n / 2), colour::dark_ground);
  // The icon size follows the system's setting, and this position is known to be amber only at 16
  // pixels.
  if (n == 16) {
    EXPECT_EQ(at(rgba, n, 6, 7), colour::icon_amber);
  }
}

TEST(TrayImage, IconFromPixelsKeepsThem) {
  std::vector<std::uint8_t> rgba(24 * 24 * 4, 0);
  for (std::size_t k = 0; k < rgba.size(); k += 4) {
    rgba[k] = 255;
    rgba[k + 1] = 194;
    rgba[k + 2] = 75;
    rgba[k + 3] = 255;
  }
  UniqueIcon icon = icon_from_rgba(24, rgba);
  ASSERT_TRUE(icon);
  int n = 0;
  const auto back = pixels_of(icon.get(), n);
  ASSERT_EQ(n, 24);
  EXPECT_EQ(at(back, n, 12, 3), colour::icon_amber);
  // Ten bytes cannot fill a 24-pixel icon, which needs 2304, so the result must be empty.
  EXPECT_FALSE(icon_from_rgba(24, std::vector<std::uint8_t>(10)));
}

class Theme : public ::testing::Test {
 protected:
  static constexpr const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // Runs even when an assertion ends a test early, so the next test starts without the value.
  void TearDown() override { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme"); }
  // A failed ASSERT in here returns only from this helper; the calling test goes on with its next
  // line.
  void set_dword(DWORD value) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
  }
};

TEST_F(Theme, FollowsTheRegistry) {
  set_dword(1);
  EXPECT_EQ(theme_ground_colour(), colour::light_ground);
  set_dword(0);
  EXPECT_EQ(theme_ground_colour(), colour::dark_ground);
  // Neither 0 nor 1: of the values tried only 1 gives the light ground, and anything else, or no
  // value, gives the dark one.
  set_dword(2);
  EXPECT_EQ(theme_ground_colour(), colour::dark_ground);
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
  EXPECT_EQ(theme_ground_colour(), colour::dark_ground);
  // With its terminator this text takes four bytes, as many as a DWORD, so a reader that checked
  // only the size would accept it.
  const wchar_t text[] = L"1";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  EXPECT_EQ(theme_ground_colour(), colour::dark_ground) << "only a 32-bit number counts";
}

TEST(ExeDir, IsTheFolderOfTheRunningProgram) {
  const FilePath own(to_utf8(test::own_path()));
  EXPECT_EQ(exe_dir(), own.parent_path());
  EXPECT_TRUE(is_regular_file(exe_dir() / own.filename()));
}

TEST(WideText, RoundTripsAndReplacesBrokenUtf8) {
  // Holds sequences of three, two and four bytes; the four-byte one needs a surrogate pair in
  // UTF-16.
  const std::string text = "Kestal \xe2\x80\x94 B\xc3\xbcro \xf0\x9f\x93\xb1";
  EXPECT_EQ(to_utf8(to_wide(text)), text);
  EXPECT_EQ(to_wide("\xe2\x80\x94"), std::wstring(L"\u2014"));
  // The byte ff never occurs in valid UTF-8. The literal is split because "b" would otherwise be
  // read as a further hex digit of the escape.
  EXPECT_EQ(to_wide("a\xff" "b"), std::wstring(L"a\ufffd" L"b"));
  EXPECT_EQ(to_wide(""), std::wstring());
}

// Whether the calling thread is in a COM apartment, found by asking for the other kind: an
// apartment of one kind refuses the other, and a thread in none takes it (and leaves it again).
enum class Apartment { None, SingleThreaded, MultiThreaded };
Apartment apartment_now() {
  const HRESULT multi = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (multi == RPC_E_CHANGED_MODE) return Apartment::SingleThreaded;
  ::CoUninitialize();
  // S_OK means this call entered the apartment, S_FALSE that the thread was already in it. Both
  // count as an initialisation and need the CoUninitialize above; the refused call does not.
  return multi == S_FALSE ? Apartment::MultiThreaded : Apartment::None;
}

TEST(ComApartment, EntersASingleThreadedApartmentAndLeavesOnlyWhatItEntered) {
  std::thread([] {
    ASSERT_EQ(apartment_now(), Apartment::None);
    {
      const ComApartment com;
      EXPECT_TRUE(SUCCEEDED(com.result()));
      EXPECT_EQ(apartment_now(), Apartment::SingleThreaded);
    }
    EXPECT_EQ(apartment_now(), Apartment::None) << "left again";
  }).join();

  // A thread already in the other kind keeps it: the failed initialisation is not undone.
  std::thread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      // If its destructor undid the failed call, it would use up this thread's only initialisation
      // and the check below would find None.
      const ComApartment com;
      EXPECT_EQ(com.result(), RPC_E_CHANGED_MODE);
    }
    EXPECT_EQ(apartment_now(), Apartment::MultiThreaded);
    ::CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace kestal::win
