/*
 * Checks what the tray shows for a given AppState. tray_view computes the texts and enabled flags
 * as a plain value, display_name and fit_tooltip supply parts of it, and refresh_tray writes it
 * through the icon. The tables test the value directly; the last tests go through TrayScreen,
 * whose view() reads back what the icon was told, so both sides can be compared whole.
 */
#include "tray/tray_presentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/tray/tray_fakes.h"

namespace kestal {
namespace {

using S = ServiceState;

// Text of the disconnect entry while there is nobody to disconnect; the entry is then disabled.
constexpr const char* nobody = "Nobody is controlling this PC";
constexpr const char* updates_in_window = "Updates show in Kestal's window";

// Fingerprint and user id are fixed because the expected texts are made of the name, the person
// and the private flag only.
Controller controller(std::string name, std::optional<std::string> person, bool is_private) {
  return Controller{std::move(name), "fp", "u1", std::move(person), is_private};
}

// Kestal 1.1.0 is the installed version and 1.2.0 the offered one, as the expected texts show:
// "1.1.0 is up to date" against "Update to Kestal 1.2.0".
UpdateStatus status(std::string state, bool available, bool via_app, bool prelogin_outdated) {
  return UpdateStatus{"1.1.0", "1.2.0", available, via_app, std::move(state), std::nullopt, prelogin_outdated};
}

// With an update available, the third argument picks the wording: true gives "Update to", false
// gives "Download". In signin_behind nothing is available and only the sign-in screen's copy is
// old.
const UpdateStatus in_app = status("idle", true, true, false);
const UpdateStatus on_site = status("idle", true, false, false);
const UpdateStatus signin_behind = status("idle", false, false, true);
const UpdateStatus downloading = status("downloading", true, true, false);

TEST(TrayView, FollowsTheState) {
  struct Case {
    const char* what;
    S service;
    bool starting;
    std::optional<Controller> controller;
    std::optional<UpdateStatus> update;
    bool in_flight;
    bool copy_done;
    TrayView view;
  };
  // Each view lists the status line, tooltip, disconnect text and whether it is enabled, whether
  // start is enabled, then the update text and whether it is enabled. Start is enabled only when
  // the service is known to be stopped and no start is under way. A running service outweighs a
  // start still marked, and a stopped one hides any stored controller or offer. A request in
  // flight keeps the update text and only disables the entry. The last row shows copy_done
  // overriding an update status that still calls the sign-in screen outdated.
  const Case cases[] = {
      {"before the first report", S::NotYetRead, false, {}, {}, false, false,
       {"Kestal", "Kestal", nobody, false, false, updates_in_window, false}},
      {"starting before the first report", S::NotYetRead, true, {}, {}, false, false,
       {"Kestal is starting\u2026", "Kestal: starting", nobody, false, false, updates_in_window, false}},
      {"starting", S::NotRunning, true, {}, {}, false, false,
       {"Kestal is starting\u2026", "Kestal: starting", nobody, false, false, updates_in_window, false}},
      {"not running", S::NotRunning, false, {}, {}, false, false,
       {"Kestal isn't running", "Kestal: not running", nobody, false, true, updates_in_window, false}},
      {"not running ignores a stored controller and offer", S::NotRunning, false, controller("Laptop", "Ann", true),
       in_app, false, true,
       {"Kestal isn't running", "Kestal: not running", nobody, false, true, updates_in_window, false}},
      {"running", S::Running, false, {}, {}, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, updates_in_window, false}},
      {"running while a start is still marked", S::Running, true, {}, {}, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, updates_in_window, false}},
      {"controlled by a device", S::Running, false, controller("Laptop", std::nullopt, false), {}, false, false,
       {"Being controlled by Laptop", "Kestal: Laptop is controlling this PC", "Disconnect Laptop", true, false,
        updates_in_window, false}},
      {"controlled by a person", S::Running, false, controller("Laptop", "Ann", false), {}, false, false,
       {"Being controlled by Ann (Laptop)", "Kestal: Ann (Laptop) is controlling this PC",
        "Disconnect Ann (Laptop)", true, false, updates_in_window, false}},
      {"private, person with a leading space", S::Running, false, controller("a device", " Ann", true), {}, false,
       false,
       {"In use remotely by  Ann (a device), privately", "Kestal:  Ann (a device) is using this PC in privacy mode",
        "Disconnect  Ann (a device)", true, false, updates_in_window, false}},
      {"blank person", S::Running, false, controller("Laptop", "   ", false), {}, false, false,
       {"Being controlled by Laptop", "Kestal: Laptop is controlling this PC", "Disconnect Laptop", true, false,
        updates_in_window, false}},
      {"offer in the app", S::Running, false, {}, in_app, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Update to Kestal 1.2.0\u2026", true}},
      {"offer in the app, request in flight", S::Running, false, {}, in_app, true, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Update to Kestal 1.2.0\u2026", false}},
      {"offer on the web site", S::Running, false, {}, on_site, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Download Kestal 1.2.0\u2026", true}},
      {"downloading", S::Running, false, {}, downloading, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Downloading Kestal 1.2.0\u2026", false}},
      {"sign-in screen behind", S::Running, false, {}, signin_behind, false, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Update the sign-in screen's Kestal\u2026",
        true}},
      {"sign-in screen copy in flight", S::Running, false, {}, signin_behind, true, false,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Update the sign-in screen's Kestal\u2026",
        false}},
      {"sign-in screen updated this run", S::Running, false, {}, signin_behind, false, true,
       {"Kestal is running", "Kestal: running", nobody, false, false, "Kestal 1.1.0 is up to date", false}},
  };
  for (const auto& c : cases) {
    AppState state;
    state.service_running = c.service;
    state.starting = c.starting;
    state.controller = c.controller;
    state.update_status = c.update;
    state.update_in_flight = c.in_flight;
    state.signin_copy_done = c.copy_done;
    EXPECT_EQ(tray_view(state), c.view) << c.what;
  }
}

TEST(TrayView, DisplayName) {
  // White space only decides whether the person counts as blank; it is not trimmed from the
  // result. So " Ann " keeps its trailing space, and with the separating one there are two before
  // the bracket. An empty device name still gets its brackets.
  const struct {
    std::optional<std::string> person;
    std::string name;
    std::string display;
  } cases[] = {
      {std::nullopt, "Laptop", "Laptop"},
      {"", "Laptop", "Laptop"},
      {" \t\n", "Laptop", "Laptop"},
      {"\u3000\u00a0", "Laptop", "Laptop"},  // Unicode white space counts as blank too
      {" Ann ", "a device", " Ann  (a device)"},
      {"Ann", "", "Ann ()"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_name(controller(c.name, c.person, false)), c.display) << c.person.value_or("(none)");
  }
}

TEST(TrayView, LongTooltipsAreCutBetweenCharacters) {
  // "Kestal: " is 8 units, and 8 + 119 = 127 is the limit.
  const std::string fits = "Kestal: " + std::string(119, 'a');  // 127 units
  EXPECT_EQ(fit_tooltip(fits), fits);

  const std::string one_over = fits + "b";
  // One unit goes to the ellipsis, so 126 of the text are kept: 8 + 118, then 1 makes 127 again.
  EXPECT_EQ(fit_tooltip(one_over), "Kestal: " + std::string(118, 'a') + "\u2026");

  // A character outside the basic plane takes two units: it must not be split across the cut.
  const std::string emoji = "\U0001F600";
  // The 126 units that could be kept would end in the middle of the emoji, so it is dropped whole
  // and the result has only 126 units. In the next case 124 + 2 fills the 126 exactly and the
  // emoji stays.
  const std::string wide = std::string(125, 'x') + emoji + "tail";
  EXPECT_EQ(fit_tooltip(wide), std::string(125, 'x') + "\u2026");
  const std::string wide_fits = std::string(124, 'x') + emoji + "tail";
  EXPECT_EQ(fit_tooltip(wide_fits), std::string(124, 'x') + emoji + "\u2026");

  // Characters of two and three UTF-8 bytes count one unit each.
  const std::string accents = std::string(60, 'a') + [] {
    std::string s;
    // Even k adds the three-byte character and odd k the two-byte one. That makes 60 + 67 = 127
    // units but 228 bytes, so a limit counted in bytes would wrongly cut this text.
    for (int k = 0; k < 67; ++k) s += k % 2 ? "\u00e9" : "\u20ac";
    return s;
  }();
  EXPECT_EQ(fit_tooltip(accents), accents);
}

TEST(TrayView, ALongPersonKeepsTheTooltipInsideTheLimit) {
  AppState state;
  state.service_running = S::Running;
  state.controller = controller("Laptop", std::string(200, 'P'), false);
  const TrayView view = tray_view(state);
  // The cut falls inside the person's name, so the device and the rest of the sentence are lost: 8
  // + 118 + 1 = 127 units.
  EXPECT_EQ(view.tooltip, "Kestal: " + std::string(118, 'P') + "\u2026");
  EXPECT_EQ(view.status, "Being controlled by " + std::string(200, 'P') + " (Laptop)") << "menu texts are not cut";
}

TEST(RefreshTray, WritesTheViewThroughTheIcon) {
  // Declared before state, so that it is destroyed after it: the icon that state owns writes to
  // the screen when it goes.
  test::TrayScreen screen;
  AppState state;
  state.tray = test::fake_tray(screen);
  state.service_running = S::Running;
  state.controller = controller("Laptop", "Ann", true);
  state.update_status = in_app;
  refresh_tray(state);
  EXPECT_EQ(screen.view(), tray_view(state));
  EXPECT_EQ(screen.texts[TrayItem::status], "In use remotely by Ann (Laptop), privately");
  // Checked by itself because TrayView has no field for it, and so the comparison of views would
  // miss a change.
  EXPECT_FALSE(screen.enabled[TrayItem::status]) << "the status line is never a command";

  // The controller and the offer stay stored, so this also shows that a second refresh overwrites
  // the earlier texts and disables disconnect again.
  state.service_running = S::NotRunning;
  refresh_tray(state);
  EXPECT_EQ(screen.view(), (TrayView{"Kestal isn't running", "Kestal: not running", nobody, false, true,
                                     updates_in_window, false}));
}

TEST(TrayMenu, FirstEntriesMatchTheFirstRefreshBeforeAnyReport) {
  // Built at start-up, the menu must already read as refresh_tray would write it.
  test::TrayScreen screen;
  // No icon is involved: the screen holds just what its constructor took from tray_menu_entries
  // and first_tooltip. Changing a first text there without changing tray_view for a default
  // AppState, or the reverse, fails here.
  EXPECT_EQ(screen.view(), tray_view(AppState{}));
  // An ASSERT, because entry 7 is indexed next.
  ASSERT_EQ(tray_menu_entries.size(), 9u);
  EXPECT_TRUE(tray_menu_entries[7].separator());
  for (const auto& entry : tray_menu_entries) {
    // In a Windows menu text an ampersand is not shown but marks the next character as the access
    // key.
    EXPECT_EQ(entry.text.find('&'), std::string_view::npos) << "no accelerators: " << entry.id;
  }
}

}  // namespace
}  // namespace kestal
