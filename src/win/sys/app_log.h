#pragma once
#include <string_view>

#include "ground/app_ports.h"

namespace kestal::win {

// Appends one time-stamped line to %APPDATA%\Kestal\logs\kestal-app.log. Any thread; never fails.
void app_log(std::string_view message);

// The same, as the port the core's decisions write through.
class WinAppLog final : public AppLog {
 public:
  void write(std::string_view message) override { app_log(message); }
};

}  // namespace kestal::win
