#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ground/environment.h"

namespace kestal {

// The port the local service listens on when its configuration names none that can be used.
inline constexpr std::uint16_t default_service_port = 9091;

// The whole text of kestal.toml in the data directory, read afresh; none when there is no
// data directory, no file, a read error or text that is not UTF-8.
std::optional<std::string> read_config(const Environment& env);

// The string value of `key` in `table`, found by a small line reader rather than a TOML
// parser: the first line that assigns the key in that table decides, and a value that is
// not a string gives none. Keys above the first table header belong to the table "".
std::optional<std::string> config_value(std::string_view text, std::string_view table, std::string_view key);

// The loopback port from server.bind (the digits after its last colon); 9091 whenever
// there is no usable value. Read once at start-up.
std::uint16_t service_port(const Environment& env);

}  // namespace kestal
