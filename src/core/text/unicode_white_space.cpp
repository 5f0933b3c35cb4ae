/*
 * Finds, trims and splits at Unicode white space in UTF-8 text. Searches from the front step
 * through decode_at, while trimming the end looks backwards through white_space_ending_at. The
 * results are positions in the caller's text or views of it, so the text must outlive the views.
 */
#include "text/unicode_white_space.h"

namespace kestal {
namespace {

// Every White_Space character is in the Basic Multilingual Plane and takes at most three
// bytes, so a decoder of well-formed one- to three-byte sequences is enough to find them.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;  // 0: not a well-formed sequence of at most three bytes
};

// `at` must lie inside the text, as the lead byte is read unchecked; the bytes after it are
// checked against the end.
Decoded decode_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  // Leads C0 and C1 could only begin overlong forms and are left out. C2 A0 gives (2 << 6) | 0x20
  // = 0xA0, the no-break space.
  if (lead >= 0xC2 && lead <= 0xDF && continuation(at + 1)) {
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F)), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF && continuation(at + 1) && continuation(at + 2)) {
    const char32_t cp = ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    // Refuses overlong forms and surrogates. E0 80 A0 would otherwise decode to 0x20 and pass for
    // a space.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, 3};
  }
  return {};
}

// The length of the white space character that ends exactly at `end`, or 0.
std::size_t white_space_ending_at(std::string_view text, std::size_t end) {
  // Tries one, two, then three bytes back. For E2 80 83 the starts at 83 and 80 are no lead bytes
  // and give length 0; the start at E2 gives U+2003 with length 3, which fits.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    const Decoded d = decode_at(text, end - length);
    if (d.length == length) return is_unicode_white_space(d.code_point) ? length : 0;
  }
  return 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  // The range ends at U+200A because the zero width space U+200B lacks the property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::optional<WhiteSpaceAt> find_unicode_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Decoded d = decode_at(text, at);
    if (d.length == 0) {
      // Moves on by a single byte, so a four-byte character is passed in four steps; its
      // continuation bytes never decode on their own.
      ++at;
      continue;
    }
    if (is_unicode_white_space(d.code_point)) return WhiteSpaceAt{at, d.length};
    at += d.length;
  }
  return std::nullopt;
}

std::string_view trim_leading_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded d = decode_at(text, 0);
    if (d.length == 0 || !is_unicode_white_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  return text;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  text = trim_leading_unicode_white_space(text);
  // Text made up of white space alone is already empty here.
  while (!text.empty()) {
    const std::size_t length = white_space_ending_at(text, text.size());
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const auto space = find_unicode_white_space(text);
    const std::size_t end = space ? space->position : text.size();
    // A space at the very start gives no piece. "a  b" with two spaces yields "a", then nothing
    // for the second space, then "b".
    if (end > 0) pieces.push_back(text.substr(0, end));
    if (!space) break;
    text.remove_prefix(space->position + space->length);
  }
  return pieces;
}

}  // namespace kestal
