#pragma once
#include "ground/environment.h"

namespace kestal::win {

// The process's own environment block, read afresh on every call.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

}  // namespace kestal::win
