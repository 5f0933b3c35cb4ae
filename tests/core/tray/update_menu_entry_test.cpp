/*
 * Checks how the tray menu's update entry is chosen from an optional status and a flag saying that
 * the sign-in screen's copy is done. Each table row passes both to update_menu_entry and compares
 * the kind and the label together. Several rows meet more than one rule, and these pin the order:
 * work in progress, then an offer, then the sign-in screen, then the up-to-date line.
 */
#include "tray/update_menu_entry.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

using Kind = UpdateMenuEntry::Kind;

// The installed version is fixed at 1.2.0, which is the number the up-to-date labels show; the
// busy and offer labels show latest instead.
UpdateStatus status(std::string state, std::optional<std::string> latest, bool available, bool via_app,
                    bool prelogin_outdated) {
  return UpdateStatus{"1.2.0", std::move(latest), available, via_app, std::move(state), std::nullopt,
                      prelogin_outdated};
}

TEST(UpdateMenuEntry, FirstApplyingRuleWins) {
  struct Case {
    const char* what;
    std::optional<UpdateStatus> status;
    bool signin_copy_done;
    UpdateMenuEntry entry;
  };
  // An offer needs both latest and available; with either one missing the entry says up to date.
  // Without latest, the installing label still keeps the space before its ellipsis.
  const Case cases[] = {
      {"no status", std::nullopt, false, {Kind::info, "Updates show in Kestal's window"}},
      {"installing beats an offer", status("installing", "1.3.0", true, true, true), false,
       {Kind::busy, "Installing Kestal 1.3.0\u2026"}},
      {"installing without latest", status("installing", std::nullopt, false, false, false), false,
       {Kind::busy, "Installing Kestal \u2026"}},
      {"downloading", status("downloading", "1.3.0", true, false, false), false,
       {Kind::busy, "Downloading Kestal 1.3.0\u2026"}},
      {"offer through the service", status("idle", "1.3.0", true, true, true), false,
       {Kind::update_in_app, "Update to Kestal 1.3.0\u2026"}},
      {"offer through the web site", status("idle", "1.3.0", true, false, false), true,
       {Kind::download, "Download Kestal 1.3.0\u2026"}},
      {"unknown state falls through", status("paused", "1.3.0", true, false, false), false,
       {Kind::download, "Download Kestal 1.3.0\u2026"}},
      {"latest without available", status("idle", "1.3.0", false, true, false), false,
       {Kind::info, "Kestal 1.2.0 is up to date"}},
      {"available without latest", status("idle", std::nullopt, true, true, false), false,
       {Kind::info, "Kestal 1.2.0 is up to date"}},
      {"sign-in screen behind", status("idle", std::nullopt, false, false, true), false,
       {Kind::signin_screen, "Update the sign-in screen's Kestal\u2026"}},
      {"sign-in screen already updated", status("idle", std::nullopt, false, false, true), true,
       {Kind::info, "Kestal 1.2.0 is up to date"}},
  };
  for (const auto& c : cases) EXPECT_EQ(update_menu_entry(c.status, c.signin_copy_done), c.entry) << c.what;
}

TEST(UpdateMenuEntry, KindsAreOrderedByWhatTheUserCanDo) {
  // Comparing neighbours pins the whole order, since less-than carries over from one pair to the
  // next.
  EXPECT_LT(Kind::info, Kind::busy);
  EXPECT_LT(Kind::busy, Kind::update_in_app);
  EXPECT_LT(Kind::update_in_app, Kind::download);
  EXPECT_LT(Kind::download, Kind::signin_screen);
}

}  // namespace
}  // namespace kestal
