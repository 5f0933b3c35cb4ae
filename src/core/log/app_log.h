#pragma once
#include <cstdint>
#include <memory>
#include "files/file_path.h"
#include <optional>
#include <string>
#include <string_view>

#include "ground/environment.h"

namespace kestal {

// A local wall-clock time, as the platform reports it.
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The log file as it was when it was opened, held so that what is asked of it concerns that
// very file even once another file has taken its name.
class HeldLogFile {
 public:
  virtual ~HeldLogFile() = default;
  virtual std::optional<std::uint64_t> size() = 0;
  // Removes the held file; a file made under its name since is left alone.
  virtual void remove() = 0;
};

// The file operations the app log needs. The platform's version opens the file for each
// call with sharing for read, write and delete, creates the file but never its folder, and
// writes the bytes in one call.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // None when the file is missing or cannot be opened.
  virtual std::unique_ptr<HeldLogFile> hold(const FilePath& file) = 0;
  virtual void append(const FilePath& file, std::string_view bytes) = 0;
};

// The platform's file operations for the log.
LogFiles& system_log_files();

// A log larger than this is deleted before the next line is written.
inline constexpr std::uint64_t app_log_size_limit = 1'048'576;

// logs\kestal-app.log under the data directory; none without a data directory.
std::optional<FilePath> app_log_path(const Environment& env);

// "{yyyy}-{mm}-{dd} {hh}:{mm}:{ss} {message}\n"
std::string app_log_line(const LocalTime& now, std::string_view message);

// Appends one line; every failure is swallowed. Threads and programs that find the log too large
// at the same moment each remove only the file they measured, so a fresh file that one of them
// started meanwhile keeps its lines.
void append_app_log(const std::optional<FilePath>& file, LogFiles& files, const LocalTime& now,
                    std::string_view message);

}  // namespace kestal
