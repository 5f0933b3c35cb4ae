#include <fcntl.h>
#include <unistd.h>

#include "files/file_system.h"
#include "log/app_log.h"

namespace kestal {
namespace {

class PosixLogFiles final : public LogFiles {
 public:
  std::optional<std::uint64_t> size(const FilePath& file) override {
    return file_size(file);
  }

  void remove(const FilePath& file) override {
    remove_file(file);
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
