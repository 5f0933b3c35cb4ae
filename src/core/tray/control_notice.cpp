/*
 * Compares the controller before and after a change and words the notice for a new one, shortening
 * only the name.
 */
#include "tray/control_notice.h"

#include "tray/tray_presentation.h"

namespace kestal {

bool same_control(const Controller& a, const Controller& b) {
  return a.fingerprint == b.fingerprint && a.user_id == b.user_id;
}

std::optional<TrayNotice> control_notice(ServiceState service, const std::optional<Controller>& before,
                                         const std::optional<Controller>& after) {
  if (service != ServiceState::Running || !after) return std::nullopt;
  if (before && same_control(*before, *after)) return std::nullopt;
  // The room for the name depends on the ending: " is now controlling this PC" takes 27 units and
  // leaves 228 of the 255.
  const std::string_view rest =
      after->is_private ? " is now using this PC privately" : " is now controlling this PC";
  // The rest is ASCII, so its bytes are its UTF-16 units.
  const std::string display = fit_units(display_name(*after), notice_text_limit - rest.size());
  return TrayNotice{std::string(control_notice_title), display + std::string(rest)};
}

}  // namespace kestal
