/*
 * Carries out file operations with direct POSIX calls or with the error_code forms of
 * std::filesystem, so that a file-system failure comes back as a value. Both writers share one
 * route: write_file opens and truncates, then write_descriptor takes over the descriptor and
 * closes it on success and failure alike.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "files/file_system.h"

// The native build's file system, for the core's tests; the Windows program never links this.
namespace kestal {
namespace {

std::filesystem::path std_path(const FilePath& path) { return std::filesystem::path(path.utf8()); }

// Missing files, for example, read "No such file or directory (error 2)" on Linux.
FileError errno_error(int number) {
  return FileError{std::string(std::strerror(number)) + " (error " + std::to_string(number) + ")"};
}

FileError code_error(const std::error_code& ec) { return FileError{ec.message()}; }

struct FileCloser {
  // unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Writes every byte to the descriptor, then closes it; flushed first when asked.
std::optional<FileError> write_descriptor(int fd, std::string_view bytes, bool flush) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round starts
    // at offset 4096. An interrupted call wrote nothing and is simply repeated.
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return errno_error(error);
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Flushing needs all bytes written and the descriptor still open.
  if (flush && ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return errno_error(error);
  }
  // Some file systems report a delayed write error only at close, so its result counts too.
  if (::close(fd) != 0) return errno_error(errno);
  return std::nullopt;
}

std::optional<FileError> write_file(const FilePath& file, std::string_view bytes, bool flush) {
  // The old contents are gone once this succeeds; a later write error leaves the file empty or
  // partly written.
  const int fd = ::open(file.utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_error(errno);
  return write_descriptor(fd, bytes, flush);
}

}  // namespace

std::optional<std::string> read_whole_file(const FilePath& file) {
  const UniqueFile in(std::fopen(file.utf8().c_str(), "rb"));
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) bytes.append(chunk, n);
  // fread gives 0 both at the end and on an error, so only ferror keeps a partial read from
  // passing as the whole file.
  if (std::ferror(in.get())) return std::nullopt;
  return bytes;
}

std::optional<FileError> write_whole_file(const FilePath& file, std::string_view bytes) {
  return write_file(file, bytes, false);
}

std::optional<FileError> write_flushed_file(const FilePath& file, std::string_view bytes) {
  return write_file(file, bytes, true);
}

bool is_regular_file(const FilePath& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std_path(path), ec);
}

bool is_directory(const FilePath& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std_path(path), ec);
}

bool path_exists(const FilePath& path) {
  std::error_code ec;
  return std::filesystem::exists(std_path(path), ec);
}

std::optional<std::uint64_t> file_size(const FilePath& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std_path(file), ec);
  // On failure the size holds the largest value of its type, not 0, so it must not be returned.
  if (ec) return std::nullopt;
  return size;
}

std::optional<FileError> make_folders(const FilePath& folder) {
  std::error_code ec;
  std::filesystem::create_directories(std_path(folder), ec);
  if (ec) return code_error(ec);
  return std::nullopt;
}

std::optional<FileError> replace_file(const FilePath& from, const FilePath& to) {
  // Both paths must be on the same file system, or rename fails.
  if (::rename(from.utf8().c_str(), to.utf8().c_str()) != 0) return errno_error(errno);
  return std::nullopt;
}

bool remove_file(const FilePath& path) {
  std::error_code ec;
  return std::filesystem::remove(std_path(path), ec);
}

void remove_tree(const FilePath& path) {
  std::error_code ec;
  std::filesystem::remove_all(std_path(path), ec);
}

std::vector<FilePath> folder_entries(const FilePath& folder) {
  std::vector<FilePath> entries;
  std::error_code ec;
  // A folder that cannot be opened yields the end iterator at once. If a later step fails, the
  // entries found so far are returned. Each entry carries the folder's path in front of its name.
  for (std::filesystem::directory_iterator it(std_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    entries.emplace_back(it->path().string());
  }
  return entries;
}

}  // namespace kestal
