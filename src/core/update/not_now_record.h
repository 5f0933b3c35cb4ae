#pragma once
#include <cstdint>
#include "files/file_path.h"
#include <optional>
#include <string>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/version.h"
#include "update/update_error.h"
#include "update/wall_clock.h"

namespace kestal {

// The "Not now" record in the update folder: one line, "{version} {seconds}\n".
inline constexpr std::string_view not_now_record_name = "update-declined";

// How long a "Not now" puts off offers of the same version: 72 hours.
inline constexpr std::uint64_t decline_window_seconds = 259'200;

std::string not_now_line(const Version& declined, std::uint64_t unix_time);

// Whether the record still puts off an offer of `offered` at `now`. A malformed record, another
// version, a time in the future or a decline 72 hours old or older never does.
bool declined_recently(std::string_view record, const Version& offered, std::uint64_t now);

// The record's text; none when it is missing or cannot be read.
std::optional<std::string> read_not_now_record(const FilePath& folder);

// Rewrites the record for `declined` at the clock's time, creating the folder when needed.
// A failure, an update folder that could not be found among them, goes to the app log only:
// the user just sees the offer again later.
void record_not_now(const Version& declined, const UpdateResult<FilePath>& update_folder, const WallClock& clock,
                    AppLog& log);

}  // namespace kestal
