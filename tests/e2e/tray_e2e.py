#!/usr/bin/env python3
"""The tray icon, its menu and the stop question of kestal-app.exe under Wine, clicked with
xdotool on the display the tests run on; screenshots go to build/test-artifacts.

  tray_e2e.py PATH/TO/kestal-app.exe
"""

import os
import subprocess
import sys
import unittest

import wine_app
from wine_app import ARTIFACTS, WineAppTest, wait_for

# Wine's menus: 3 pixels of border, 17 per item, 9 for the separator.
MENU_ORDER = ["open", "link", "check", "update", "status", "disconnect", "start", None, "quit"]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def visible_named(name):
    return [w for w in xdotool("search", "--onlyvisible", "--name", name)
            if subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip() == name]


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name)], check=False)


class TrayE2E(WineAppTest):
    def setUp(self):
        super().setUp()
        self.control = self.service.control

    def start_and_wait_for_icon(self):
        app = self.start_app(wine_app.APP)
        tray = wait_for(lambda: visible_named("Wine System Tray"), 30)
        self.assertTrue(tray, "no tray icon appeared")
        self.tray = tray[0]
        # The first poll tells the tray what the service is doing.
        self.control.wait(count=3, timeout=30)
        return app

    def open_menu(self):
        # A notice lies over the icon and the menu until Wine takes it away.
        self.assertTrue(wait_for(lambda: not self.balloons(), 40), "the notice stayed")
        x, y, _, _ = geometry(self.tray)
        before = set(xdotool("search", "--onlyvisible", "--name", ""))
        # The right button opens the menu without opening the main window.
        xdotool("mousemove", str(x + 10), str(y + 10), "click", "3")
        menus = wait_for(lambda: [w for w in xdotool("search", "--onlyvisible", "--name", "") if w not in before], 10)
        self.assertTrue(menus, "the menu did not open")
        return menus[0]

    def choose(self, entry):
        menu = self.open_menu()
        x, y, width, _ = geometry(menu)
        index = MENU_ORDER.index(entry)
        offset = 3 + 17 * min(index, 7) + (9 if index > 7 else 0) + 8
        xdotool("mousemove", str(x + width // 3), str(y + offset), "click", "1")

    def stop_question(self):
        dialogs = wait_for(lambda: visible_named("Kestal"), 15)
        self.assertTrue(dialogs, "the stop question did not show")
        return dialogs[0]

    def press(self, window, *keys):
        # Without a window manager nothing gives a new window the keyboard; give it by hand.
        xdotool("windowfocus", window)
        xdotool("key", "--window", window, *keys)

    def test_menu_follows_the_running_service_and_stop_quits_it(self):
        app = self.start_and_wait_for_icon()
        self.open_menu()
        screenshot("tray-menu-running.png")
        xdotool("key", "Escape")
        self.choose("quit")
        dialog = self.stop_question()
        screenshot("stop-question.png")
        self.press(dialog, "Tab", "Return")  # from "Hide icon only" to "Stop Kestal"
        quits = self.control.wait(count=1, path="/desk/quit", timeout=20)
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
        box = wait_for(lambda: visible_named("Kestal didn't quit"), 20)
        self.assertTrue(box, "no warning about the refused quit")
        screenshot("quit-refused.png")
        x, y, width, height = geometry(box[0])
        xdotool("mousemove", str(x + width // 2), str(y + height - 22), "click", "1")  # OK
        self.assertTrue(wait_for(lambda: not visible_named("Kestal didn't quit"), 10))
        self.choose("quit")
        self.assertTrue(self.stop_question())
        self.assertIsNone(self.exit_code(app, 1), "the app keeps running")

    def test_disconnect_sends_the_controller_back(self):
        self.control.set_controller({"name": "Ann's phone", "fingerprint": "f1", "user_id": "u1", "person": "Ann"})
        self.start_and_wait_for_icon()
        self.assertTrue(wait_for(self.balloons, 30), "no notice for the control found at start")
        self.open_menu()
        screenshot("tray-menu-controlled.png")
        xdotool("key", "Escape")
        self.choose("disconnect")
        sent = self.control.wait(count=1, path="/desk/disconnect", timeout=20)
        self.assertEqual(sent[0]["body"], '{"fingerprint":"f1","user_id":"u1"}')

    def balloons(self):
        """Visible notices: Wine's notification area shows each as a nameless window of its own."""
        return [w for w in xdotool("search", "--onlyvisible", "--class", "explorer")
                if w != self.tray and not subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                                         text=True).stdout.strip()]

    def poll_passes(self, count):
        """Waits until the app has asked who controls this PC `count` more times."""
        self.control.clear_requests()
        self.control.wait(count=count, path="/desk/control", done=True, timeout=30)

    def test_a_notice_shows_once_for_each_new_controller(self):
        self.start_and_wait_for_icon()
        self.control.set_controller({"name": "Ann's phone", "fingerprint": "f1", "user_id": "u1", "person": "Ann"})
        self.assertTrue(wait_for(self.balloons, 30), "no notice when Ann took control")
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
        self.assertTrue(wait_for(self.balloons, 30), "no notice for the next controller")
        screenshot("control-notice-ampersand.png")

if __name__ == "__main__":
    wine_app.APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
