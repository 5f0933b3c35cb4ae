#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kestal {

// Where a white space character sits in UTF-8 text, and how many bytes it takes.
struct WhiteSpaceAt {
  std::size_t position = 0;
  std::size_t length = 0;
};

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The first Unicode white space character in the text. Bytes that are not well-formed UTF-8
// are never white space.
std::optional<WhiteSpaceAt> find_unicode_white_space(std::string_view text);

// The text without Unicode white space at its start.
std::string_view trim_leading_unicode_white_space(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// The pieces of the text between runs of Unicode white space; empty pieces are skipped.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

}  // namespace kestal
