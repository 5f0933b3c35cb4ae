#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// Reads environment variables as UTF-8.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

}  // namespace kestal
