#pragma once
#include <vector>

#include "ground/app_ports.h"
#include "ground/version.h"

namespace kestal::test {

class FakeUpdater final : public Updater {
 public:
  void start_update_installer() override { ++installers; }
  void record_not_now(const Version& declined) override { declined_versions.push_back(declined); }
  int installers = 0;
  std::vector<Version> declined_versions;
};

}  // namespace kestal::test
