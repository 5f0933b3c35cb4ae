#include "update/not_now_record.h"

#include <charconv>
#include <system_error>

#include "text/unicode_white_space.h"
#include "files/file_system.h"

namespace kestal {
namespace {

std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string not_now_line(const Version& declined, std::uint64_t unix_time) {
  return version_text(declined) + " " + std::to_string(unix_time) + "\n";
}

bool declined_recently(std::string_view record, const Version& offered, std::uint64_t now) {
  record = trim_unicode_white_space(record);
  const std::size_t space = record.find(' ');
  if (space == std::string_view::npos) return false;
  const auto declined = parse_version(record.substr(0, space));
  const auto at = parse_seconds(trim_unicode_white_space(record.substr(space + 1)));
  if (!declined || !at) return false;
  return is_same_version(*declined, offered) && *at <= now && now - *at < decline_window_seconds;
}

std::optional<std::string> read_not_now_record(const FilePath& folder) {
  return read_whole_file(folder / not_now_record_name);
}

void record_not_now(const Version& declined, const UpdateResult<FilePath>& update_folder, const WallClock& clock,
                    AppLog& log) {
  if (const auto* error = std::get_if<UpdateError>(&update_folder)) {
    log.write("couldn't keep \"Not now\": " + error->message);
    return;
  }
  const FilePath& folder = std::get<FilePath>(update_folder);
  make_folders(folder);
  if (auto error = write_whole_file(folder / not_now_record_name, not_now_line(declined, unix_seconds(clock.now())))) {
    log.write("couldn't keep \"Not now\": " + error->message);
  }
}

}  // namespace kestal
