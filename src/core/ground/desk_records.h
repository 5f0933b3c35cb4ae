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

// How a request to quit the local service ended.
struct QuitOutcome {
  enum class Kind { stopping, not_running, failed };
  Kind kind = Kind::failed;
  std::string message;  // only for failed

  bool operator==(const QuitOutcome&) const = default;
};

// How a request that acts (disconnect, start an update) ended, with a text for the user: the
// error, or for an accepted update the service's word on what happens next.
struct RequestOutcome {
  bool success = false;
  std::string message;

  bool operator==(const RequestOutcome&) const = default;
};

}  // namespace kestal
