/*
 * Gives the place store its file operations on Windows, built so that a file can be replaced as a
 * whole. A caller writes the new content to a second file with write_flushed, then moves it over
 * the old one with replace. Failures come back as the system's error text, and nullopt means
 * success.
 */
#include <windows.h>

#include <algorithm>

#include "sys/unique_handle.h"
#include "sys/system_error_text.h"
#include "text/whole_file.h"
#include "windows/place_files.h"

namespace kestal {
namespace {

using win::FileHandleTraits;
using win::UniqueResource;

// Call this straight after the failed call, as another system call may overwrite the code. In
// write_flushed the text is built before the handle closes.
FileError last_error() { return FileError{win::system_error_text(::GetLastError())}; }

class WinPlaceFiles final : public PlaceFileSystem {
 public:
  std::optional<std::string> read_file(const std::filesystem::path& file) override { return read_whole_file(file); }

  bool is_directory(const std::filesystem::path& folder) override {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::optional<FileError> write_flushed(const std::filesystem::path& file, std::string_view content) override {
    UniqueResource<FileHandleTraits> out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return last_error();
    std::size_t done = 0;
    while (done < content.size()) {
      // WriteFile takes a 32-bit count, so content goes in pieces of at most 1 MiB: 2.5 MiB needs
      // three full writes. Empty content skips the loop and leaves an empty file.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
      DWORD wrote = 0;
      if (!::WriteFile(out.get(), content.data() + done, chunk, &wrote, nullptr)) return last_error();
      done += wrote;
    }
    // The rename must never reach the disk before the content does.
    if (!::FlushFileBuffers(out.get())) return last_error();
    return std::nullopt;
  }

  std::optional<FileError> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return last_error();
    return std::nullopt;
  }

  void remove(const std::filesystem::path& file) override { ::DeleteFileW(file.c_str()); }
};

}  // namespace

PlaceFileSystem& system_place_files() {
  static WinPlaceFiles files;
  return files;
}

}  // namespace kestal
