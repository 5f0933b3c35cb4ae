#include "windows/place_files.h"

#include "files/file_system.h"
#include "text/utf8_text.h"

namespace kestal {
namespace {

class SystemPlaceFiles final : public PlaceFileSystem {
 public:
  std::optional<std::string> read_file(const FilePath& file) override { return read_whole_file(file); }
  bool is_directory(const FilePath& folder) override { return kestal::is_directory(folder); }
  std::optional<FileError> write_flushed(const FilePath& file, std::string_view content) override {
    return write_flushed_file(file, content);
  }
  std::optional<FileError> replace(const FilePath& from, const FilePath& to) override { return replace_file(from, to); }
  void remove(const FilePath& file) override { remove_file(file); }
};

}  // namespace

PlaceFileSystem& system_place_files() {
  // Never destroyed: a writer thread may outlive the static objects at the process's end.
  static auto* const files = new SystemPlaceFiles;
  return *files;
}

std::shared_ptr<PlaceFileSystem> shared_system_place_files() {
  return std::shared_ptr<PlaceFileSystem>(std::shared_ptr<void>(), &system_place_files());
}

std::optional<std::string> read_utf8_place_file(PlaceFileSystem& files, const FilePath& file) {
  auto text = files.read_file(file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<FileError> write_place_file(PlaceFileSystem& files, const FilePath& file,
                                          std::string_view content) {
  FilePath temporary = file;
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
