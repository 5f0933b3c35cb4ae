/*
 * Checks the question asked before Kestal stops: its settings, how an answer becomes a StopChoice,
 * and the fallback. ask_stop shows a task dialog first; only when that returns a failing HRESULT
 * does it log a line and ask again with a plain message box. Fakes supply both answers and record
 * what was shown, so the tests can also tell which of the two ways was taken.
 */
#include "tray/stop_dialog.h"

#include <gtest/gtest.h>

#include "core/tray/tray_fakes.h"

namespace kestal {
namespace {

constexpr WindowId main_id = 100;

// The ports the stop question asks through.
struct StopFakes {
  test::FakeTaskDialogs task_dialogs;
  test::RecordingDialogs dialogs;
  test::RecordingLog log;
};

TEST(StopDialog, Settings) {
  const TaskDialogSettings unowned = stop_dialog_settings(std::nullopt);
  EXPECT_FALSE(unowned.owner);
  EXPECT_EQ(unowned.flags, 0x0008u);
  EXPECT_EQ(unowned.common_buttons, 0x0008u);
  EXPECT_EQ(unowned.window_title, "Kestal");
  EXPECT_EQ(unowned.main_icon, 0xFFFF);
  EXPECT_EQ(unowned.main_instruction, "Stop Kestal?");
  EXPECT_EQ(unowned.content,
            "You won't be able to reach this PC from your phone or your other devices until you sign in to Windows "
            "again, or open Kestal from the Start menu.\n\nTo keep Kestal running and only take its icon out of the "
            "tray, choose Hide icon only.");
  // The ids 1002 and 1001 come back as the pressed button and are what ask_stop maps to a choice.
  // The default is 1002, so pressing Enter straight away hides the icon and does not stop Kestal.
  EXPECT_EQ(unowned.buttons, (std::vector<TaskDialogButton>{{1002, "Hide icon only"}, {1001, "Stop Kestal"}}));
  EXPECT_EQ(unowned.default_button, 1002);

  const TaskDialogSettings owned = stop_dialog_settings(main_id);
  EXPECT_EQ(owned.owner, main_id);
  EXPECT_EQ(owned.flags, 0x1008u);
  // Undoing the two expected differences, the owner and the added 0x1000 in the flags, lets one
  // comparison of the whole struct catch a change in any other field.
  TaskDialogSettings rest = owned;
  rest.owner.reset();
  rest.flags = unowned.flags;
  EXPECT_EQ(rest, unowned) << "an owner changes only the owner and the position flag";
}

TEST(StopDialog, TaskDialogButtons) {
  const struct {
    std::uint32_t hresult;
    int button;
    StopChoice choice;
  } cases[] = {
      {0, 1001, StopChoice::stop},
      {0, 1002, StopChoice::hide_icon_only},
      {0, 2, StopChoice::cancel},  // Cancel, Esc or the close box
      {0, 0, StopChoice::cancel},
      {1, 1001, StopChoice::stop},  // S_FALSE is a success code
  };
  for (const auto& c : cases) {
    // Fresh fakes for each row, so that one recorded dialog means one dialog for this call.
    StopFakes fakes;
    fakes.task_dialogs.result = {c.hresult, c.button};
    EXPECT_EQ(ask_stop(main_id, fakes.task_dialogs, fakes.dialogs, fakes.log), c.choice) << c.button;
    ASSERT_EQ(fakes.task_dialogs.shown.size(), 1u);
    EXPECT_EQ(fakes.task_dialogs.shown[0], stop_dialog_settings(main_id));
    // A dialog that worked must leave no trace of the fallback, even when the user cancelled.
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_TRUE(fakes.log.lines.empty());
  }
}

TEST(StopDialog, FallsBackToAMessageBoxWhenTheTaskDialogFails) {
  const struct {
    int answer;
    StopChoice choice;
  } cases[] = {
      {box_button::yes, StopChoice::stop},
      {box_button::no, StopChoice::hide_icon_only},
      {box_button::cancel, StopChoice::cancel},
      {0, StopChoice::cancel},  // no box could be shown
  };
  for (const auto& c : cases) {
    for (const std::optional<WindowId> owner : {std::optional<WindowId>{}, std::optional<WindowId>{main_id}}) {
      StopFakes fakes;
      // The button says stop although the dialog failed. It must be ignored: otherwise the rows
      // for No and Cancel would come out as stop.
      fakes.task_dialogs.result = {0x80004005u, 1001};
      fakes.dialogs.answer = c.answer;
      EXPECT_EQ(ask_stop(owner, fakes.task_dialogs, fakes.dialogs, fakes.log), c.choice) << c.answer;
      EXPECT_EQ(fakes.log.lines,
                std::vector<std::string>{"no task dialog (HRESULT 0x80004005); asking with a message box"});
      // The owner is part of the recorded box, so running both owners shows that it is passed on
      // to the fallback and not lost.
      EXPECT_EQ(fakes.dialogs.boxes,
                (std::vector<test::Box>{{owner, "Stop Kestal?",
                                         "You won't be able to reach this PC until you sign in to Windows again, or "
                                         "open Kestal from the Start menu.\n\nYes: stop Kestal.\nNo: only hide the "
                                         "icon; Kestal keeps running.",
                                         0x123}}));
    }
  }
}

// Lower-case hex digits without padding: 0x1F gives 0x1f and not 0x0000001f.
TEST(StopDialog, HresultText) {
  EXPECT_EQ(hresult_text(0x8007000Eu), "0x8007000e");
  EXPECT_EQ(hresult_text(0x80070490u), "0x80070490");
  EXPECT_EQ(hresult_text(0x1Fu), "0x1f") << "no leading zeros";
}

}  // namespace
}  // namespace kestal
