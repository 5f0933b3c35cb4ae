#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kestal {

// A release number with an optional pre-release label.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre;

  bool operator==(const Version&) const = default;
};

}  // namespace kestal
