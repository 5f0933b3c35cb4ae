#pragma once
#include <windows.h>

#include <memory>
#include <variant>

#include "ground/desktop.h"
#include "ground/event_queue.h"
#include "sys/unique_handle.h"

namespace kestal::win {

// The styles of the app's windows, also what their invisible borders are worked out for.
inline constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
inline constexpr DWORD window_ex_style = 0;

// Where a window's icons come from: the program's icon group 1 at n x n pixels (empty when
// the program file has none, and then the icon is not set); a test build may draw them
// instead (null puts the program's back).
using WindowIconSource = UniqueIcon (*)(int n);
void set_window_icon_source(WindowIconSource source);

// A top-level window of the app. Its procedure reports Moved, Resized, CloseRequested and
// Focused into the main loop's queue and never destroys the window itself: only dropping
// the object does, so a web view subclassing it always outlives the window's messages.
class WinWindow final : public NativeWindow {
 public:
  static std::variant<std::unique_ptr<WinWindow>, WindowError> create(const WindowAttributes& attributes,
                                                                      std::shared_ptr<EventQueue> queue);
  ~WinWindow() override;
  WinWindow(const WinWindow&) = delete;
  WinWindow& operator=(const WinWindow&) = delete;

  WindowId id() const override;
  void set_title(std::string_view title) override;
  void show_and_raise() override;
  WindowGeometry geometry() const override;
  bool has_focus() const override;
  void set_full_screen(bool on) override;

  // What the window procedure needs; it lives at a fixed address for the window's whole life.
  struct State {
    std::shared_ptr<EventQueue> queue;
    double min_inner_width = 0;  // logical pixels
    double min_inner_height = 0;
    // Moves and sizes during creation are the window being made, not the user's doing.
    bool report_places = false;
    bool full_screen = false;
    // Fills the window wherever nothing else is drawn yet: the theme's ground.
    UniqueGdiObject ground;
    WINDOWPLACEMENT before_full_screen{};
    LONG_PTR style_before_full_screen = 0;
    // The restored outer rectangle in screen coordinates, which the placement does not give.
    RECT rect_before_full_screen{};
    // At the window's DPI; replaced when it changes, after the window has taken the new ones.
    UniqueIcon small_icon;
    UniqueIcon big_icon;
  };

 private:
  explicit WinWindow(std::unique_ptr<State> state);

  // Destroyed in reverse order: the window first, while its state and icons still exist.
  std::unique_ptr<State> state_;
  UniqueWindow window_;
};

}  // namespace kestal::win
