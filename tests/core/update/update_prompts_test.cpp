/*
 * Pins the wording of the update boxes and what the answers to them lead to. Functions that only
 * build a box are compared whole, with caption, text and style. Those that ask or warn get a
 * recording dialog with a preset answer, so a test sees both the outcome and the box that was
 * shown. The in_flight flag links the last two tests: accepting an offer sets it, a failed update
 * clears it, and while it is set new offers are dropped.
 */
#include "update/update_prompts.h"

#include <gtest/gtest.h>

#include "core/fakes.h"

namespace kestal {
namespace {

using test::Box;
using test::RecordingDialogs;

constexpr WindowId main_window = 100;

// The whole box is compared, style included, so a change to the wording or to the default button
// has to be made here as well.
TEST(UpdatePrompts, TheOfferNamesBothVersionsAndAsksWithNoAsTheDefault) {
  EXPECT_EQ(update_offer_question(Version{0, 1, 46, {}}, "0.1.45"),
            (UpdateBox{"Kestal 0.1.46 is available",
                       "This PC has Kestal 0.1.45. Update now?\n\nKestal downloads it, checks that Kestal signed it, "
                       "and installs it. Its window closes for a moment and opens again by itself; connections to "
                       "your other PCs end and can be opened again.",
                       0x124}));
  // The offered version is written in its text form; the app's own exactly as the build has it.
  const UpdateBox box = update_offer_question(Version{1, 0, 0, "rc.2"}, "v1.0.0~rc.1");
  EXPECT_EQ(box.caption, "Kestal 1.0.0-rc.2 is available");
  // Forty characters reach just past the app's version: 19 before it, 11 for "v1.0.0~rc.1" and 10
  // after it.
  EXPECT_EQ(box.text.substr(0, 40), "This PC has Kestal v1.0.0~rc.1. Update n");
}

// The message comes first, then a blank line, then the sentence with the site. The message is used
// word for word, so its punctuation is up to whoever wrote it.
TEST(UpdatePrompts, TheFailureWarningAddsWhereTheNewestKestalIs) {
  EXPECT_EQ(update_failed_warning("The download was damaged or changed on the way, so it wasn't installed. Try again.",
                                  "kestal.example"),
            (UpdateBox{"Kestal didn't update",
                       "The download was damaged or changed on the way, so it wasn't installed. Try again.\n\n"
                       "The newest Kestal is also at kestal.example.",
                       0x30}));
  // Messages without a final full stop get none added.
  EXPECT_EQ(update_failed_warning("Couldn't keep the download: Access is denied (error 5)", "kestal.example").text,
            "Couldn't keep the download: Access is denied (error 5)\n\nThe newest Kestal is also at kestal.example.");
}

// The running version is the first argument and the new one the second. Both are strings, so
// swapping them would compile and only show up in the text.
TEST(UpdatePrompts, TheTrayQuestionsShowTheirTexts) {
  EXPECT_EQ(update_in_app_question("0.1.45", "0.1.46"),
            (UpdateBox{"Update to Kestal 0.1.46?",
                       "This PC runs Kestal 0.1.45. Kestal downloads 0.1.46, checks that Kestal signed it, and "
                       "installs it.\n\nUpdating closes every terminal on this PC, and anything running in them "
                       "stops. Kestal restarts by itself in a minute or so, and its window opens again if it is open "
                       "now.",
                       0x124}));
  EXPECT_EQ(update_in_app_question("0.1.45", "").caption, "Update to Kestal ?");
  EXPECT_EQ(signin_copy_question(),
            (UpdateBox{"Update the sign-in screen's Kestal?",
                       "Kestal is up to date, but the copy that shows the Windows sign-in screen (before anyone signs "
                       "in) is older: updates from Kestal can't replace it without an administrator.\n\nWindows asks "
                       "for an administrator next.",
                       0x124}));
}

// No, cancel and 0 all count as a refusal, so an update can't start from a box that was closed or
// never shown.
TEST(UpdatePrompts, OnlyYesConfirms) {
  for (const int answer : {box_button::yes, box_button::no, box_button::cancel, 0}) {
    RecordingDialogs dialogs;
    dialogs.answer = answer;
    EXPECT_EQ(confirm_update_in_app(dialogs, main_window, "0.1.45", "0.1.46"), answer == box_button::yes) << answer;
    EXPECT_EQ(confirm_signin_copy(dialogs, std::nullopt), answer == box_button::yes) << answer;
    // Both questions went to the same recorder, so it holds two boxes in the order they were
    // asked. The assertion has to come before they are indexed.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].owner, main_window);
    EXPECT_EQ(dialogs.boxes[0].caption, "Update to Kestal 0.1.46?");
    // A missing owner is handed on as missing; no window is put in its place.
    EXPECT_EQ(dialogs.boxes[1].owner, std::nullopt);
    EXPECT_EQ(dialogs.boxes[1].caption, "Update the sign-in screen's Kestal?");
  }
}

// The flag is passed by reference and changed by the call: Accepted sets it, Declined leaves it
// clear. Dropped leaves it set, because it belongs to the update that is already running.
TEST(UpdatePrompts, AnOfferIsAnsweredOnlyWhenNoUpdateRuns) {
  struct Case {
    bool in_flight;
    int answer;
    OfferAnswer outcome;
    // The flag after the call. It differs from the one before only in the accepted row, false to
    // true.
    bool in_flight_after;
    bool asked;
  };
  const Case cases[] = {
      {false, box_button::yes, OfferAnswer::Accepted, true, true},
      {false, box_button::no, OfferAnswer::Declined, false, true},
      {false, 0, OfferAnswer::Declined, false, true},  // the box could not be shown
      {true, box_button::yes, OfferAnswer::Dropped, true, false},
  };
  for (const Case& c : cases) {
    RecordingDialogs dialogs;
    // The last row has a yes waiting too. The offer is still dropped without a box, which shows
    // that the flag is looked at before anyone is asked.
    dialogs.answer = c.answer;
    bool in_flight = c.in_flight;
    EXPECT_EQ(answer_update_offer(Version{0, 1, 46, {}}, in_flight, main_window, dialogs, "0.1.45"), c.outcome)
        << c.in_flight << " " << c.answer;
    EXPECT_EQ(in_flight, c.in_flight_after);
    if (c.asked) {
      // The text comes from update_offer_question, so the full wording is pinned in one test and
      // this one checks that the box uses it.
      EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{main_window, "Kestal 0.1.46 is available",
                                                  update_offer_question(Version{0, 1, 46, {}}, "0.1.45").text,
                                                  0x124}}));
    } else {
      EXPECT_TRUE(dialogs.boxes.empty());
    }
  }
}

// The flag has to be cleared on failure, or each later offer would be dropped as if the update
// were still running. The warning can also be shown without an owner window.
TEST(UpdatePrompts, AFailedUpdateClearsTheFlagAndWarns) {
  RecordingDialogs dialogs;
  bool in_flight = true;
  report_update_failed("You have the newest Kestal (0.1.45).", in_flight, std::nullopt, dialogs, "kestal.example");
  EXPECT_FALSE(in_flight);
  EXPECT_EQ(dialogs.boxes,
            (std::vector<Box>{{std::nullopt, "Kestal didn't update",
                               "You have the newest Kestal (0.1.45).\n\nThe newest Kestal is also at kestal.example.",
                               0x30}}));
}

}  // namespace
}  // namespace kestal
