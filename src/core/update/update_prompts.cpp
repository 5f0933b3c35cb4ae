/*
 * Composes the text of the update flow's message boxes and shows them through Dialogs. The
 * functions that return an UpdateBox only put text together, so their wording can be compared
 * without showing anything; the others show such a box and turn the answer into a bool or an
 * OfferAnswer. The offer and the failure report share the caller's update_in_flight flag: an
 * accepted offer sets it, offers are dropped while it is set, and a reported failure clears it.
 */
#include "update/update_prompts.h"

#include <initializer_list>

namespace kestal {
namespace {

std::string concat(std::initializer_list<std::string_view> parts) {
  // The result owns a copy of the parts, so the views passed in need to stay valid only during the
  // call.
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

bool ask(Dialogs& dialogs, std::optional<WindowId> owner, const UpdateBox& box) {
  return dialogs.message_box(owner, box.caption, box.text, box.style) == box_button::yes;
}

}  // namespace

UpdateBox update_in_app_question(std::string_view current, std::string_view latest) {
  return {concat({"Update to Kestal ", latest, "?"}),
          concat({"This PC runs Kestal ", current, ". Kestal downloads ", latest,
                  ", checks that Kestal signed it, and installs it.\n\nUpdating closes every terminal on this PC, "
                  "and anything running in them stops. Kestal restarts by itself in a minute or so, and its window "
                  "opens again if it is open now."}),
          box_style::yes_no};
}

UpdateBox signin_copy_question() {
  return {"Update the sign-in screen's Kestal?",
          "Kestal is up to date, but the copy that shows the Windows sign-in screen (before anyone signs in) is "
          "older: updates from Kestal can't replace it without an administrator.\n\nWindows asks for an "
          "administrator next.",
          box_style::yes_no};
}

UpdateBox update_offer_question(const Version& offered, std::string_view own) {
  return {concat({"Kestal ", version_text(offered), " is available"}),
          concat({"This PC has Kestal ", own,
                  ". Update now?\n\nKestal downloads it, checks that Kestal signed it, and installs it. Its window "
                  "closes for a moment and opens again by itself; connections to your other PCs end and can be "
                  "opened again."}),
          box_style::yes_no};
}

UpdateBox update_failed_warning(std::string_view message, std::string_view domain) {
  return {"Kestal didn't update", concat({message, "\n\nThe newest Kestal is also at ", domain, "."}),
          box_style::warning};
}

bool confirm_update_in_app(Dialogs& dialogs, std::optional<WindowId> owner, std::string_view current,
                           std::string_view latest) {
  return ask(dialogs, owner, update_in_app_question(current, latest));
}

bool confirm_signin_copy(Dialogs& dialogs, std::optional<WindowId> owner) {
  return ask(dialogs, owner, signin_copy_question());
}

OfferAnswer answer_update_offer(const Version& offered, bool& update_in_flight, std::optional<WindowId> owner,
                                Dialogs& dialogs, std::string_view own) {
  // Tested before the box is built, so an offer that comes during an update shows nothing and
  // leaves the flag as it is.
  if (update_in_flight) return OfferAnswer::Dropped;
  // A declined offer returns with the flag still false, so a later offer asks again.
  if (!ask(dialogs, owner, update_offer_question(offered, own))) return OfferAnswer::Declined;
  // Set only after a Yes; from here on, offers are dropped until the flag is cleared again, as
  // report_update_failed does.
  update_in_flight = true;
  return OfferAnswer::Accepted;
}

void report_update_failed(std::string_view message, bool& update_in_flight, std::optional<WindowId> owner,
                          Dialogs& dialogs, std::string_view domain) {
  // Cleared before the box is shown, so an offer handled while the warning is still open is not
  // dropped.
  update_in_flight = false;
  const UpdateBox box = update_failed_warning(message, domain);
  dialogs.message_box(owner, box.caption, box.text, box.style);
}

}  // namespace kestal
