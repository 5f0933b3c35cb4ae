#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/whole_file.h"
#include "windows/place_files.h"

namespace kestal {
namespace {

FileError errno_error(int number) {
  return FileError{std::string(std::strerror(number)) + " (error " + std::to_string(static_cast<unsigned>(number)) +
                   ")"};
}

class PosixPlaceFiles final : public PlaceFileSystem {
 public:
  std::optional<std::string> read_file(const std::filesystem::path& file) override { return read_whole_file(file); }

  bool is_directory(const std::filesystem::path& folder) override {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
  }

  std::optional<FileError> write_flushed(const std::filesystem::path& file, std::string_view content) override {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error(errno);
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        const int error = errno;
        ::close(fd);
        return errno_error(error);
      }
      done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
      const int error = errno;
      ::close(fd);
      return errno_error(error);
    }
    if (::close(fd) != 0) return errno_error(errno);
    return std::nullopt;
  }

  std::optional<FileError> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error(errno);
    return std::nullopt;
  }

  void remove(const std::filesystem::path& file) override {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
};

}  // namespace

PlaceFileSystem& system_place_files() {
  static PosixPlaceFiles files;
  return files;
}

}  // namespace kestal
