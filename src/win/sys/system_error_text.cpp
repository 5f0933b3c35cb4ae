#include "sys/system_error_text.h"

#include <string_view>

#include "sys/wide_text.h"

namespace kestal::win {

std::string system_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string description = length ? to_utf8(std::wstring_view(text, length)) : std::string();
  if (text) ::LocalFree(text);
  // The number follows in brackets, so the line end and the full stop the system adds go.
  while (!description.empty() && std::string_view(" \t\r\n.").find(description.back()) != std::string_view::npos) {
    description.pop_back();
  }
  const std::string number = "(error " + std::to_string(code) + ")";
  return description.empty() ? number : description + " " + number;
}

}  // namespace kestal::win
