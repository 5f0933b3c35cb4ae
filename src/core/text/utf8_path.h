#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kestal {

// Paths are built from UTF-8 text everywhere; on Windows a plain std::string would be read in
// the ANSI code page instead.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kestal
