#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/version.h"
#include "ground/window_id.h"

namespace kestal {

// A box the update flow shows: its caption, text and style.
struct UpdateBox {
  std::string caption;
  std::string text;
  unsigned style = 0;

  bool operator==(const UpdateBox&) const = default;
};

// The question for the tray's update_in_app entry; missing versions are shown as empty text.
UpdateBox update_in_app_question(std::string_view current, std::string_view latest);
// The question for the tray's signin_screen entry; Windows' own prompt follows a Yes.
UpdateBox signin_copy_question();
// The offer of a reach-only PC; `own` is the app version exactly as the build carries it.
UpdateBox update_offer_question(const Version& offered, std::string_view own);
// The warning after a failed update of the app itself; the message goes in unchanged.
UpdateBox update_failed_warning(std::string_view message, std::string_view domain);

// True on Yes; any other answer, a closed box included, is No.
bool confirm_update_in_app(Dialogs& dialogs, std::optional<WindowId> owner, std::string_view current,
                           std::string_view latest);
bool confirm_signin_copy(Dialogs& dialogs, std::optional<WindowId> owner);

// What became of an UpdateAvailable: dropped unasked while an update action runs, accepted
// (the flag is now set; start the installer), or declined (record "Not now" for it).
enum class OfferAnswer { Dropped, Accepted, Declined };

OfferAnswer answer_update_offer(const Version& offered, bool& update_in_flight, std::optional<WindowId> owner,
                                Dialogs& dialogs, std::string_view own);

// UpdateFailed: the flag clears, so the next offer can be taken, and the user is told why.
void report_update_failed(std::string_view message, bool& update_in_flight, std::optional<WindowId> owner,
                          Dialogs& dialogs, std::string_view domain);

}  // namespace kestal
