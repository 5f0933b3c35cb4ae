#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// A release number with an optional pre-release label.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre;

  bool operator==(const Version&) const = default;
};

// "1.2.3" or "1.2.3-rc.1". A label read after "~" is written after "-".
std::string version_text(const Version& version);

// Accepts an optional leading "v", build metadata after "+" (dropped) and a label after "-" or
// "~"; the core is exactly three decimal numbers of 64 bits.
std::optional<Version> parse_version(std::string_view text);

// The version on the first line of a version file; anything after the first line is ignored.
std::optional<Version> version_from_file(std::string_view text);

// Whether a is newer than b. A release is newer than a pre-release of the same numbers, but
// two pre-releases of the same numbers are never newer than each other.
bool is_newer(const Version& a, const Version& b);

// Stricter than "neither is newer": the labels must be equal too.
bool is_same_version(const Version& a, const Version& b);

}  // namespace kestal
