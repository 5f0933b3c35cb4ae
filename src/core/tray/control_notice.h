#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ground/app_state.h"
#include "ground/desk_records.h"

namespace kestal {

// A notification shown from the tray icon.
struct TrayNotice {
  std::string title;
  std::string text;

  bool operator==(const TrayNotice&) const = default;
};

inline constexpr std::string_view control_notice_title = "Kestal";

// The notification area keeps this many UTF-16 units of a notice's text.
inline constexpr std::size_t notice_text_limit = 255;

// The same remote control: the service names a control by its device and person, the pair it
// is told to end on disconnect. Names, person texts and privacy may change within one control.
bool same_control(const Controller& a, const Controller& b);

// The notice owed when the controller reported while the service runs replaces the one before:
// someone took control where nobody had it, or a different device or person took over. None
// for the same control seen again, when control ends, or while the service is not running.
// A name too long for the notice is cut so the whole sentence still shows.
std::optional<TrayNotice> control_notice(ServiceState service, const std::optional<Controller>& before,
                                         const std::optional<Controller>& after);

}  // namespace kestal
