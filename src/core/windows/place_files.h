#pragma once
#include "files/file_system.h"
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

inline constexpr std::string_view main_place_file = "main-window.txt";
inline constexpr std::string_view pc_place_file = "pc-window.txt";
inline constexpr std::string_view pc_places_file = "pc-windows.txt";

// The few file operations places need, so that a crash at any step can be played in a test.
class PlaceFileSystem {
 public:
  virtual ~PlaceFileSystem() = default;
  // The whole file; none when it is missing or cannot be read.
  virtual std::optional<std::string> read_file(const FilePath& file) = 0;
  virtual bool is_directory(const FilePath& folder) = 0;
  // Creates or truncates the file, writes the content and flushes it to the disk.
  virtual std::optional<FileError> write_flushed(const FilePath& file, std::string_view content) = 0;
  // Renames `from` over `to` in one step, replacing `to` when it exists.
  virtual std::optional<FileError> replace(const FilePath& from, const FilePath& to) = 0;
  virtual void remove(const FilePath& file) = 0;
};

// The file's text when it is valid UTF-8; none otherwise.
std::optional<std::string> read_utf8_place_file(PlaceFileSystem& files, const FilePath& file);

// Replaces the file's content so that a crash or power cut at any moment leaves either the old
// or the new content, never a torn file: written and flushed beside it, then renamed over it.
std::optional<FileError> write_place_file(PlaceFileSystem& files, const FilePath& file,
                                          std::string_view content);

// The file system of the machine the program runs on. It lives as long as the process, so that
// a write the run's end stopped waiting for may still use it.
PlaceFileSystem& system_place_files();
std::shared_ptr<PlaceFileSystem> shared_system_place_files();

}  // namespace kestal
