#include "sys/message_box.h"

#include "sys/modal_loop.h"
#include "sys/wide_text.h"

namespace kestal::win {

int message_box(HWND owner, std::string_view caption, std::string_view text, unsigned style) {
  const std::wstring wide_caption = to_wide(caption);
  const std::wstring wide_text = to_wide(text);
  // While the run ends, a box neither shows nor answers.
  if (modal_loops_ended()) return 0;
  const ModalLoop modal;
  const int chosen =
      ::MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), box_style_for(owner != nullptr, style));
  return modal_loops_ended() ? 0 : chosen;
}

int WinDialogs::message_box(std::optional<WindowId> owner, std::string_view caption, std::string_view text,
                            unsigned style) {
  return win::message_box(owner ? reinterpret_cast<HWND>(*owner) : nullptr, caption, text, style);
}

}  // namespace kestal::win
