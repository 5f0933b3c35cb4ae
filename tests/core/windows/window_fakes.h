#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/app_ports.h"
#include "ground/web_window.h"

namespace kestal::test {

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(WindowId id) : id_(id) {}
  WindowId id() const override { return id_; }
  void set_title(std::string_view) override {}

 private:
  WindowId id_;
};

inline WebWindow fake_window(WindowId id) {
  return WebWindow{std::make_unique<FakeNativeWindow>(id), "", {}, std::nullopt, true, nullptr};
}

class FakeWindowCommands final : public WindowCommands {
 public:
  void show_main_window() override { calls.emplace_back("show_main_window"); }
  void open_phone_link() override { calls.emplace_back("open_phone_link"); }
  void open_diagnose() override { calls.emplace_back("open_diagnose"); }
  std::vector<std::string> calls;
};

}  // namespace kestal::test
