#pragma once
#include <optional>
#include <string>

namespace kestal {

// Who is remotely controlling this PC, as the local service reports it.
struct Controller {
  std::string name;
  std::string fingerprint;
  std::string user_id;
  std::optional<std::string> person;
  bool is_private = false;

  bool operator==(const Controller&) const = default;
};

// The local service's view of updates.
struct UpdateStatus {
  std::string current;
  std::optional<std::string> latest;
  bool available = false;
  bool via_app = false;
  std::string state = "idle";
  std::optional<std::string> error;
  bool prelogin_outdated = false;

  bool operator==(const UpdateStatus&) const = default;
};

}  // namespace kestal
