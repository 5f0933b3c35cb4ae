// Times the first window after "Open Kestal": from the show signal (the named event a second
// start sets, which the app answers as it answers the tray's "Open Kestal") until the program's
// window is visible, and until the web app's page is painted in it, for the app started as at
// sign-in and for a plain WebView2 yardstick that waits for the same signal, in alternating
// rounds after one untimed round of each (which starts the browser each will use). Prints the
// medians and the ratios of the app's times to the yardstick's.
//   kestal_bench_first_window.exe ROUNDS APP YARDSTICK ADDRESS
// "Painted" is the first moment the screen shows the page's own colour (the stand-in web app's
// amber buttons) inside the window, read from the screen, which both programs leave alone.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/unique_handle.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestal::win::UniqueHandle;

constexpr auto patience = std::chrono::seconds(30);
// Long enough for the app's tray icon and its status poller's first pass, so that the app knows
// the local service answers, as it does whenever a person opens it later than at sign-in.
constexpr auto settle = std::chrono::seconds(3);
constexpr wchar_t show_signal[] = L"Local\\Kestal.App.Show";
// The stand-in web app's accent colour, #ffc24b, as a 32-bit DIB holds it (blue, green, red).
constexpr std::uint32_t accent = 0x00ffc24bu;
constexpr int accent_pixels = 100;
// The part of the window where the page's first buttons are.
constexpr int scan_width = 640;
constexpr int scan_height = 480;

struct Times {
  double visible_ms = 0;
  double painted_ms = 0;
};

double ms_since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The process's visible top-level window with a caption, if it has one yet.
HWND visible_window(DWORD process_id) {
  struct Search {
    DWORD process_id;
    HWND found;
  } search{process_id, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        const LONG style = ::GetWindowLongW(window, GWL_STYLE);
        if (owner == s->process_id && ::IsWindowVisible(window) && (style & WS_CAPTION) == WS_CAPTION) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Reads the top-left part of the window's client area from the screen.
class ScreenReader {
 public:
  ScreenReader() : screen_(::GetDC(nullptr)), memory_(::CreateCompatibleDC(screen_)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = scan_width;
    info.bmiHeader.biHeight = -scan_height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = ::CreateDIBSection(screen_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_), nullptr, 0);
    if (bitmap_) ::SelectObject(memory_, bitmap_);
  }
  ~ScreenReader() {
    ::DeleteDC(memory_);
    if (bitmap_) ::DeleteObject(bitmap_);
    ::ReleaseDC(nullptr, screen_);
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  bool ready() const { return bitmap_ && pixels_; }

  // Whether the page's colour shows in the window.
  bool page_shows(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const int width = std::min<int>(scan_width, client.right);
    const int height = std::min<int>(scan_height, client.bottom);
    if (width <= 0 || height <= 0) return false;
    std::fill(pixels_, pixels_ + scan_width * scan_height, 0u);
    if (!::BitBlt(memory_, 0, 0, width, height, screen_, origin.x, origin.y, SRCCOPY)) return false;
    ::GdiFlush();
    int found = 0;
    for (int k = 0; k < scan_width * scan_height; ++k) {
      if ((pixels_[k] & 0x00ffffffu) == accent && ++found >= accent_pixels) return true;
    }
    return false;
  }

 private:
  HDC screen_;
  HDC memory_;
  HBITMAP bitmap_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
};

// Starts the program, waits until it waits for the show signal, signals it and times its window.
std::optional<Times> time_first_window(const std::wstring& command, ScreenReader& screen) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = command;
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::fwprintf(stderr, L"could not start %ls\n", command.c_str());
    return std::nullopt;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  std::optional<Times> times;
  UniqueHandle signal;
  const auto started = Clock::now();
  while (!signal && Clock::now() - started < patience &&
         ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    signal.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, show_signal));
    if (!signal) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (signal) {
    ::WaitForInputIdle(process.get(), 10000);
    std::this_thread::sleep_for(settle);
    const auto begin = Clock::now();
    ::SetEvent(signal.get());
    HWND window = nullptr;
    Times measured;
    while (Clock::now() - begin < patience && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      if (!window && (window = visible_window(info.dwProcessId)) != nullptr) measured.visible_ms = ms_since(begin);
      if (window && screen.page_shows(window)) {
        measured.painted_ms = ms_since(begin);
        times = measured;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!times) std::fwprintf(stderr, L"%ls: %ls\n", command.c_str(), window ? L"the page never showed" : L"no window");
  }
  ::TerminateProcess(process.get(), 0);
  ::WaitForSingleObject(process.get(), 10000);
  return times;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kestal_bench_first_window ROUNDS APP YARDSTICK ADDRESS\n");
    return 2;
  }
  const int rounds = std::max(1, _wtoi(argv[1]));
  // The app starts as at sign-in, with the tray alone, and its window comes with the signal.
  const std::wstring app = L"\"" + std::wstring(argv[2]) + L"\" --background";
  const std::wstring yardstick = L"\"" + std::wstring(argv[3]) + L"\" \"" + argv[4] + L"\"";
  ScreenReader screen;
  if (!screen.ready()) {
    std::fprintf(stderr, "the screen cannot be read\n");
    return 1;
  }
  if (!time_first_window(app, screen) || !time_first_window(yardstick, screen)) return 1;
  std::vector<double> app_visible, app_painted, base_visible, base_painted, painted_ratios;
  for (int k = 0; k < rounds; ++k) {
    const bool app_first = k % 2 == 1;
    std::optional<Times> app_times, base_times;
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_app = (turn == 0) == app_first;
      (is_app ? app_times : base_times) = time_first_window(is_app ? app : yardstick, screen);
      if (!(is_app ? app_times : base_times)) return 1;
    }
    app_visible.push_back(app_times->visible_ms);
    app_painted.push_back(app_times->painted_ms);
    base_visible.push_back(base_times->visible_ms);
    base_painted.push_back(base_times->painted_ms);
    painted_ratios.push_back(app_times->painted_ms / base_times->painted_ms);
    // Each round's figures: a median alone hides whether a gap is steady or a few slow rounds.
    std::fprintf(stderr, "round %d (%s first): kestal-app %.1f ms, yardstick %.1f ms\n", k + 1,
                 app_first ? "kestal-app" : "yardstick", app_times->painted_ms, base_times->painted_ms);
  }
  std::printf("first window after \"Open Kestal\", visible: kestal-app %.1f ms (goal 100 ms or less), "
              "WebView2 yardstick %.1f ms (median of %d)\n",
              median(app_visible), median(base_visible), rounds);
  std::printf("first window after \"Open Kestal\", web app painted: kestal-app %.1f ms, WebView2 yardstick %.1f ms, "
              "ratio %.2f (median of the ratios of %d alternating rounds; goal 1.1 or less; ratio of the medians "
              "%.2f)\n",
              median(app_painted), median(base_painted), median(painted_ratios), rounds,
              median(app_painted) / median(base_painted));
  return 0;
}
