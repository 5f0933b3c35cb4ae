#pragma once
#include <cstdint>
#include <optional>

namespace kestal {

// Told how far the preparation of an update has come; this base watches nothing.
class UpdateWatch {
 public:
  virtual ~UpdateWatch() = default;
  // Fetching and checking: the signature before the setup's download, its digest after it.
  virtual void checking() {}
  // The setup's body begins; `length` is its size as the site announced it, if it did.
  virtual void download_started(std::optional<std::uint64_t> /*length*/) {}
  // `total` bytes of the setup's body have arrived.
  virtual void received(std::uint64_t /*total*/) {}
};

}  // namespace kestal
