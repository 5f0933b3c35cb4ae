/*
 * Reads and writes whole files in binary mode, so line endings pass through unchanged, with the
 * handle closed on each way out.
 */
#include "text/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kestal {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* open_file(const std::filesystem::path& file, bool write) {
#ifdef _WIN32
  // Windows paths are UTF-16; the narrow functions would read them in the ANSI code page.
  return ::_wfopen(file.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(file.c_str(), write ? "wb" : "rb");
#endif
}

std::string system_error_text(std::string_view fallback) {
  // Read before anything else can change errno; zero means the C library left no reason, and the
  // fallback text is used.
  const int code = errno;
  return code != 0 ? std::generic_category().message(code) : std::string(fallback);
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  const UniqueFile in(open_file(file, false));
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) bytes.append(chunk, n);
  // fread returns 0 both at the end and on an error, so only this check keeps a partial read from
  // passing as the whole file.
  if (std::ferror(in.get())) return std::nullopt;
  return bytes;
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
  // Clears an error left by an earlier call, which would otherwise be reported as the reason here.
  errno = 0;
  UniqueFile out(open_file(file, true));
  if (!out) return system_error_text("the file couldn't be written");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  // Closing flushes buffered bytes and can itself fail, so its result counts too. release() keeps
  // the deleter from closing the file a second time.
  const int closed = std::fclose(out.release());
  if (!written || closed != 0) return system_error_text("the file couldn't be written");
  return std::nullopt;
}

}  // namespace kestal
