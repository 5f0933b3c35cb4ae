#include <windows.h>

#include <algorithm>

#include "files/file_system.h"
#include "files/rename_retry.h"
#include "sys/system_error_text.h"
#include "sys/platform_calls.h"
#include "sys/unique_handle.h"
#include "sys/wide_text.h"

namespace kestal {
namespace {

using win::FileHandleTraits;
using win::UniqueResource;

FileError last_error() { return FileError{win::system_error_text(::GetLastError())}; }

struct FindTraits {
  using Value = HANDLE;
  static Value empty() { return INVALID_HANDLE_VALUE; }
  static void free(Value h) { ::FindClose(h); }
};

DWORD attributes_of(const FilePath& path) { return ::GetFileAttributesW(path.wstring().c_str()); }

std::optional<FileError> write_file(const FilePath& file, std::string_view bytes, bool flush) {
  UniqueResource<FileHandleTraits> out(::CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return last_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!::WriteFile(out.get(), bytes.data() + done, chunk, &wrote, nullptr)) return last_error();
    done += wrote;
  }
  // A rename that follows must never reach the disk before the content does.
  if (flush && !win::platform::FlushFileBuffers(out.get())) return last_error();
  if (!::CloseHandle(out.release())) return last_error();
  return std::nullopt;
}

// Calls visit with the name of every entry of the folder but "." and "..".
template <class Visit>
void each_entry(const FilePath& folder, Visit visit) {
  WIN32_FIND_DATAW found{};
  UniqueResource<FindTraits> search(::FindFirstFileExW((folder / "*").wstring().c_str(), FindExInfoBasic, &found,
                                                       FindExSearchNameMatch, nullptr, 0));
  if (!search) return;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    visit(win::to_utf8(name));
  } while (::FindNextFileW(search.get(), &found));
}

}  // namespace

std::optional<std::string> read_whole_file(const FilePath& file) {
  UniqueResource<FileHandleTraits> in(::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(in.get(), chunk, sizeof chunk, &read, nullptr)) return std::nullopt;
    if (read == 0) return bytes;
    bytes.append(chunk, read);
  }
}

std::optional<FileError> write_whole_file(const FilePath& file, std::string_view bytes) {
  return write_file(file, bytes, false);
}

std::optional<FileError> write_flushed_file(const FilePath& file, std::string_view bytes) {
  return write_file(file, bytes, true);
}

bool is_regular_file(const FilePath& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool is_directory(const FilePath& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool path_exists(const FilePath& path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::uint64_t> file_size(const FilePath& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(file.wstring().c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<FileError> make_folders(const FilePath& folder) {
  if (folder.empty()) return FileError{win::system_error_text(ERROR_PATH_NOT_FOUND)};
  if (is_directory(folder)) return std::nullopt;
  // "a\b\" names the folder "a\b".
  const FilePath named = folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
  const FilePath parent = named.parent_path();
  if (!parent.empty() && !(parent == named) && !is_directory(parent)) {
    if (auto error = make_folders(parent)) return error;
  }
  if (::CreateDirectoryW(named.wstring().c_str(), nullptr)) return std::nullopt;
  const DWORD code = ::GetLastError();
  // Another process may have made it in the meantime.
  if (code == ERROR_ALREADY_EXISTS && is_directory(named)) return std::nullopt;
  return FileError{win::system_error_text(code)};
}

std::optional<FileError> replace_file(const FilePath& from, const FilePath& to) {
  const std::wstring source = from.wstring();
  const std::wstring target = to.wstring();
  // A virus scanner reading the file just written holds the rename up for a moment.
  const std::uint32_t error = retry_rename([&]() -> std::uint32_t {
    if (win::platform::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const DWORD failed = ::GetLastError();
    return failed != 0 ? failed : ERROR_GEN_FAILURE;
  });
  if (error != 0) return FileError{win::system_error_text(error)};
  return std::nullopt;
}

bool remove_file(const FilePath& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring wide = path.wstring();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(wide.c_str()) != 0
                                                      : ::DeleteFileW(wide.c_str()) != 0;
}

void remove_tree(const FilePath& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // A link to a folder (a junction, say) goes as itself; what it points at stays.
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    each_entry(path, [&](const std::string& name) { remove_tree(path / FilePath(name)); });
  }
  remove_file(path);
}

std::vector<FilePath> folder_entries(const FilePath& folder) {
  std::vector<FilePath> entries;
  each_entry(folder, [&](const std::string& name) { entries.push_back(folder / FilePath(name)); });
  return entries;
}

}  // namespace kestal
