#!/usr/bin/env python3
"""The tray icon, its menu and the stop question of kestal-app.exe under Wine, clicked with
xdotool on the display the tests run on; screenshots go to build/test-artifacts.

  tray_e2e.py PATH/TO/kestal-app.exe
"""

import sys
import unittest

import wine_app
from tray_menu import TrayMenu, geometry, screenshot, visible_named, xdotool
from wine_app import WineAppTest, wait_for


class TrayE2E(TrayMenu, WineAppTest):
    def setUp(self):
        super().setUp()
        self.control = self.service.control

    def start_and_wait_for_icon(self):
        # Started as at sign-in: the tray alone, with no main window over the notification area.
        app = self.start_app(wine_app.APP, "--background")
        self.wait_for_icon()
        # The first poll tells the tray what the service is doing.
        self.control.wait(count=3, timeout=60)
        return app

    def stop_question(self):
        dialogs = wait_for(lambda: visible_named("Kestal"), 60)
        self.assertTrue(dialogs, "the stop question did not show")
        return dialogs[0]

    def test_menu_follows_the_running_service_and_stop_quits_it(self):
        app = self.start_and_wait_for_icon()
        menu = self.open_menu()
        screenshot("tray-menu-running.png")
        self.close_menu(menu)
        self.choose("quit")
        dialog = self.stop_question()
        screenshot("stop-question.png")
        self.press(dialog, "Tab", "Return")  # from "Hide icon only" to "Stop Kestal"
        quits = self.control.wait(count=1, path="/desk/quit", timeout=60)
        self.assertEqual(quits[0]["method"], "POST")
        self.assertEqual(self.exit_code(app, 30), 0)

    def test_hide_icon_only_with_no_window_ends_the_app(self):
        app = self.start_and_wait_for_icon()
        self.choose("quit")
        self.press(self.stop_question(), "Return")  # the default button
        self.assertEqual(self.exit_code(app, 30), 0)
        self.assertIn(" tray icon hidden; Kestal keeps running\n", self.app_log())
        self.assertEqual(self.control.requests(path="/desk/quit"), [])

    def test_a_refused_quit_is_shown_and_the_next_quit_asks_again(self):
        self.control.set(quit={"accept": False, "status": 500, "body": {"message": "Kestal is busy updating."}})
        app = self.start_and_wait_for_icon()
        self.choose("quit")
        self.press(self.stop_question(), "Tab", "Return")
        box = wait_for(lambda: visible_named("Kestal didn't quit"), 60)
        self.assertTrue(box, "no warning about the refused quit")
        screenshot("quit-refused.png")
        x, y, width, height = geometry(box[0])
        xdotool("mousemove", str(x + width // 2), str(y + height - 22), "click", "1")  # OK
        self.assertTrue(wait_for(lambda: not visible_named("Kestal didn't quit"), 30))
        self.choose("quit")
        self.assertTrue(self.stop_question())
        self.assertIsNone(self.exit_code(app, 1), "the app keeps running")

    def test_disconnect_sends_the_controller_back(self):
        self.control.set_controller({"name": "Ann's phone", "fingerprint": "f1", "user_id": "u1", "person": "Ann"})
        self.start_and_wait_for_icon()
        self.assertTrue(wait_for(self.balloons, 60), "no notice for the control found at start")
        menu = self.open_menu()
        screenshot("tray-menu-controlled.png")
        self.close_menu(menu)
        self.choose("disconnect")
        sent = self.control.wait(count=1, path="/desk/disconnect", timeout=60)
        self.assertEqual(sent[0]["body"], '{"fingerprint":"f1","user_id":"u1"}')

    def poll_passes(self, count):
        """Waits until the app has asked who controls this PC `count` more times."""
        self.control.clear_requests()
        self.control.wait(count=count, path="/desk/control", done=True, timeout=60)

    def test_a_notice_shows_once_for_each_new_controller(self):
        self.start_and_wait_for_icon()
        self.control.set_controller({"name": "Ann's phone", "fingerprint": "f1", "user_id": "u1", "person": "Ann"})
        self.assertTrue(wait_for(self.balloons, 60), "no notice when Ann took control")
        screenshot("control-notice.png")
        # Wine takes a balloon away after ten seconds; a click on it does nothing there.
        self.assertTrue(wait_for(lambda: not self.balloons(), 40), "the notice stayed")

        # The same control seen again, now private: no new notice.
        self.control.set_controller({"name": "Ann's phone", "fingerprint": "f1", "user_id": "u1", "person": "Ann",
                                     "private": True})
        self.poll_passes(2)
        self.assertFalse(wait_for(self.balloons, 5), "a second notice for the same control")

        # Control ends: nothing to announce.
        self.control.set_controller(None)
        self.poll_passes(2)
        self.assertFalse(wait_for(self.balloons, 5), "a notice when control ended")

        # Someone else takes control: a new notice, with the name as it is.
        self.control.set_controller({"name": "Tom & Jerry's PC", "fingerprint": "f2", "user_id": "u2"})
        self.assertTrue(wait_for(self.balloons, 60), "no notice for the next controller")
        screenshot("control-notice-ampersand.png")

if __name__ == "__main__":
    wine_app.APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
