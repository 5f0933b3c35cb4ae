#pragma once
#include <string>
#include <string_view>

namespace kestal {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence (its longest valid-looking start) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 to UTF-16 and back, each invalid sequence or lone surrogate becoming U+FFFD, as the
// system's own conversions do.
std::u16string utf16_from_utf8(std::string_view bytes);
std::string utf8_from_utf16(std::u16string_view units);

}  // namespace kestal
