#pragma once
#include <string>
#include <string_view>

namespace kestal::win {

// The bytes as UTF-8 text: well-formed sequences are kept, and each maximal ill-formed
// subpart (as Unicode and the WHATWG decoder count them) becomes one U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace kestal::win
