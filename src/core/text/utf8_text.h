#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kestal {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence (its longest valid-looking start) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without Unicode white space at either end. Bytes that are not valid UTF-8 are never
// taken for white space.
std::string_view trim_unicode_space(std::string_view text);

// The pieces of the text between runs of Unicode white space; empty pieces are skipped.
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace kestal
