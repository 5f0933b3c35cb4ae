#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/app_log.h"

namespace kestal {
namespace {

class PosixHeldLogFile final : public HeldLogFile {
 public:
  PosixHeldLogFile(FilePath file, int fd) : file_(std::move(file)), fd_(fd) {}
  ~PosixHeldLogFile() override { ::close(fd_); }
  PosixHeldLogFile(const PosixHeldLogFile&) = delete;
  PosixHeldLogFile& operator=(const PosixHeldLogFile&) = delete;

  std::optional<std::uint64_t> size() override {
    struct stat held {};
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(held.st_size);
  }

  void remove() override {
    // POSIX removes by name only: the name is removed while it still names the held file. The
    // native build serves the tests; the Windows version removes through the handle itself.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0 || ::stat(file_.utf8().c_str(), &named) != 0) return;
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) ::unlink(file_.utf8().c_str());
  }

 private:
  FilePath file_;
  int fd_;
};

class PosixLogFiles final : public LogFiles {
 public:
  std::unique_ptr<HeldLogFile> hold(const FilePath& file) override {
    const int fd = ::open(file.utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHeldLogFile>(file, fd);
  }

  void append(const FilePath& file, std::string_view bytes) override {
    int fd = ::open(file.utf8().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] auto written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
  }
};

}  // namespace

LogFiles& system_log_files() {
  static PosixLogFiles files;
  return files;
}

}  // namespace kestal
