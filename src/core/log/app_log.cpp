/*
 * Finds the app log's path, formats a timestamped line and appends it through LogFiles, first
 * removing a log that has outgrown its limit.
 */
#include "log/app_log.h"

#include <cstdio>

#include "ground/data_folder.h"

namespace kestal {

std::optional<FilePath> app_log_path(const Environment& env) {
  auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  return *dir / "logs" / "kestal-app.log";
}

std::string app_log_line(const LocalTime& now, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string line(stamp);
  line.append(message);
  line.push_back('\n');
  return line;
}

void append_app_log(const std::optional<FilePath>& file, LogFiles& files, const LocalTime& now,
                    std::string_view message) {
  if (!file) return;
  if (const auto held = files.hold(*file)) {
    // An unknown size leaves the log alone, as does one of exactly the limit. The held file is
    // released when this block ends, before the append opens the path again.
    if (const auto size = held->size(); size && *size > app_log_size_limit) held->remove();
  }
  files.append(*file, app_log_line(now, message));
}

}  // namespace kestal
