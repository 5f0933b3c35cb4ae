/*
 * Picks the menu's one update entry by taking the first case that applies, so work in progress
 * hides an offer and a Kestal update comes before the sign-in screen's.
 */
#include "tray/update_menu_entry.h"

namespace kestal {

UpdateMenuEntry update_menu_entry(const std::optional<UpdateStatus>& status, bool signin_copy_done) {
  using Kind = UpdateMenuEntry::Kind;
  if (!status) return {Kind::info, "Updates show in Kestal's window"};
  const std::string latest = status->latest.value_or("");
  if (status->state == "installing") return {Kind::busy, "Installing Kestal " + latest + "\u2026"};
  if (status->state == "downloading") return {Kind::busy, "Downloading Kestal " + latest + "\u2026"};
  if (status->latest && status->available) {
    if (status->via_app) return {Kind::update_in_app, "Update to Kestal " + latest + "\u2026"};
    return {Kind::download, "Download Kestal " + latest + "\u2026"};
  }
  // A finished sign-in copy outweighs a status that still calls it outdated, so the same update is
  // not offered again.
  if (signin_copy_done || !status->prelogin_outdated) return {Kind::info, "Kestal " + status->current + " is up to date"};
  return {Kind::signin_screen, "Update the sign-in screen's Kestal\u2026"};
}

}  // namespace kestal
