#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "windows/place_files.h"
#include "files/file_system.h"
#include "windows/window_place.h"

namespace kestal {

// Failures show the place as it would be stored.
inline void PrintTo(const WindowPlace& place, std::ostream* out) { *out << '"' << format_place(place) << '"'; }

}  // namespace kestal

namespace kestal::test {

// Thrown where the fake loses power: nothing after it reaches the disk.
struct PowerCut : std::runtime_error {
  PowerCut() : std::runtime_error("power cut") {}
};

// A disk in memory. Only what write_flushed and replace completed is on it.
class FakePlaceFiles final : public PlaceFileSystem {
 public:
  std::optional<std::string> read_file(const FilePath& file) override {
    ++reads;
    if (unreadable.contains(file)) return std::nullopt;
    const auto found = disk.find(file);
    if (found == disk.end()) return std::nullopt;
    return found->second;
  }
  bool is_directory(const FilePath& folder) override {
    ++folder_checks;
    return folders.contains(folder);
  }
  std::optional<FileError> write_flushed(const FilePath& file, std::string_view content) override {
    if (!folders.contains(file.parent_path())) return FileError{"The system cannot find the path specified. (error 3)"};
    if (write_error) return FileError{*write_error};
    if (cut_power_mid_write) {
      disk[file] = std::string(content.substr(0, content.size() / 2));
      throw PowerCut();
    }
    disk[file] = std::string(content);
    ++writes;
    return std::nullopt;
  }
  std::optional<FileError> replace(const FilePath& from, const FilePath& to) override {
    if (cut_power_before_rename) throw PowerCut();
    if (replace_error) return FileError{*replace_error};
    if (next_replace_error) {
      const FileError once{*next_replace_error};
      next_replace_error.reset();
      return once;
    }
    disk[to] = disk.at(from);
    disk.erase(from);
    return std::nullopt;
  }
  void remove(const FilePath& file) override { disk.erase(file); }

  std::map<FilePath, std::string> disk;
  std::set<FilePath> folders;
  std::set<FilePath> unreadable;
  std::optional<std::string> write_error;
  std::optional<std::string> replace_error;
  // Fails the next replace only, as a virus scanner holding the new file for a moment does.
  std::optional<std::string> next_replace_error;
  bool cut_power_mid_write = false;
  bool cut_power_before_rename = false;
  int reads = 0;
  int writes = 0;
  int folder_checks = 0;
};

}  // namespace kestal::test
