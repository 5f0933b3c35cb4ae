#pragma once
#include <string>
#include <string_view>

namespace kestal::win {

// UTF-8 inside, UTF-16 at the Win32 edge. Invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace kestal::win
