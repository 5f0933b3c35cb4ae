#include "update/utf8_with_replacement.h"

namespace kestal::win {

std::string utf8_with_replacement(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xef\xbf\xbd";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    // How many continuation bytes follow, and the range the first of them must fall in, which
    // keeps out overlong forms, surrogates and code points above U+10FFFF.
    int needed = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      needed = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      needed = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      needed = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    std::size_t end = i + 1;
    bool whole = needed > 0;
    for (int k = 0; k < needed; ++k, ++end, low = 0x80, high = 0xbf) {
      if (end >= bytes.size()) {
        whole = false;
        break;
      }
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < low || next > high) {
        whole = false;
        break;
      }
    }
    if (whole) {
      text.append(bytes.substr(i, end - i));
    } else {
      text.append(replacement);
    }
    i = end;
  }
  return text;
}

}  // namespace kestal::win
