#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "ground/app_ports.h"
#include "ground/version.h"

namespace kestal::test {

class FakeUpdater final : public Updater {
 public:
  void start_update_installer(const Version& offered) override {
    ++installers;
    offered_versions.push_back(offered);
  }
  void record_not_now(const Version& declined) override { declined_versions.push_back(declined); }
  int installers = 0;
  std::vector<Version> offered_versions;  // what each installer was told the person agreed to
  std::vector<Version> declined_versions;
};

// Remembers what each taskbar button was told to show, and how many boxes had been shown by then.
class FakeTaskbar final : public Taskbar {
 public:
  struct Shown {
    WindowId window = 0;
    TaskbarProgress progress;
    std::size_t boxes_before = 0;
    bool operator==(const Shown&) const = default;
  };
  void show_progress(WindowId window, const TaskbarProgress& progress) override {
    shown.push_back({window, progress, boxes ? boxes() : 0});
  }
  std::function<std::size_t()> boxes;
  std::vector<Shown> shown;
};

}  // namespace kestal::test
