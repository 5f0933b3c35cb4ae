#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// Whole-file reads and writes through the C library: file streams would bring the whole of
// iostreams and locales into the program for a few small files.

// The file's bytes; none when it cannot be opened or read (a folder, say).
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Creates or truncates the file and writes the bytes; none on success, else the system's
// description of the failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kestal
