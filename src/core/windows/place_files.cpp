#include "windows/place_files.h"

#include "text/utf8_text.h"

namespace kestal {

std::optional<std::string> read_utf8_place_file(PlaceFileSystem& files, const std::filesystem::path& file) {
  auto text = files.read_file(file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<FileError> write_place_file(PlaceFileSystem& files, const std::filesystem::path& file,
                                          std::string_view content) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  if (auto error = files.write_flushed(temporary, content)) {
    files.remove(temporary);
    return error;
  }
  if (auto error = files.replace(temporary, file)) {
    files.remove(temporary);
    return error;
  }
  return std::nullopt;
}

}  // namespace kestal
