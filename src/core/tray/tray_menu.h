#pragma once
#include <memory>

namespace kestal {

// The notification-area icon; destroying the object takes the icon out of the notification area.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

// The tray icon with its menu. Once dropped it is never rebuilt during the run.
struct TrayMenu {
  std::unique_ptr<TrayIcon> icon;
};

}  // namespace kestal
