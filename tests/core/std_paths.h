#pragma once
#include <filesystem>
#include <string>

#include "files/file_path.h"

namespace kestal::test {

// For the few fixture steps the app's own file functions do not offer (copies, permissions,
// the current folder), paths cross to std::filesystem and back as UTF-8.
inline std::filesystem::path std_path(const FilePath& path) {
  const std::string& text = path.utf8();
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline FilePath file_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return FilePath(std::string(text.begin(), text.end()));
}

}  // namespace kestal::test
