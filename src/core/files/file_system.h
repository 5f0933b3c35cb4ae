#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_path.h"

namespace kestal {

// A failed file operation, as the system described it.
struct FileError {
  std::string message;
};

// The file operations of the machine the program runs on. The Windows versions live with the
// Win32 adapters; the core's POSIX versions serve the native build and its tests.

// The file's bytes; none when it cannot be opened or read (a folder, say).
std::optional<std::string> read_whole_file(const FilePath& file);

// Creates or truncates the file and writes the bytes.
std::optional<FileError> write_whole_file(const FilePath& file, std::string_view bytes);

// As write_whole_file, and the bytes are on the disk before it returns.
std::optional<FileError> write_flushed_file(const FilePath& file, std::string_view bytes);

bool is_regular_file(const FilePath& path);
bool is_directory(const FilePath& path);
bool path_exists(const FilePath& path);

// The size of a regular file; none when it is missing or not a regular file.
std::optional<std::uint64_t> file_size(const FilePath& file);

// Makes the folder and every missing folder above it; an existing folder is success.
std::optional<FileError> make_folders(const FilePath& folder);

// Renames `from` to `to` in one step, replacing `to` when it is a file.
std::optional<FileError> replace_file(const FilePath& from, const FilePath& to);

// Removes a file or an empty folder; false when nothing was removed.
bool remove_file(const FilePath& path);

// Removes the path and, for a folder, everything in it. Links are removed, never followed.
void remove_tree(const FilePath& path);

// Every entry of the folder, "." and ".." left out; empty when it cannot be listed.
std::vector<FilePath> folder_entries(const FilePath& folder);

}  // namespace kestal
