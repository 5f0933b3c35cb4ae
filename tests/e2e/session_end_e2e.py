#!/usr/bin/env python3
"""The session's end of kestal-app.exe under Wine while something holds its loop: an installer's
Restart Manager (WM_QUERYENDSESSION and WM_ENDSESSION with ENDSESSION_CLOSEAPP, after which Windows
leaves the process running) or a sign-out, sent by a probe as Windows sends them, with the stop
question, an update question or the tray menu up. The program must end by itself within a few
seconds with exit code 0, the place of a window moved meanwhile on the disk, and no quit asked of
the local service, which is not the program's to stop.

  session_end_e2e.py KESTAL_APP_EXE RUNTIME_LOADER_DLL WEB_APP_HOST PROBE_EXE [TEST...]
"""

import os
import subprocess
import sys
import unittest

import wine_app
import windows_e2e
from tray_menu import geometry, visible_named, xdotool
from wine_app import WINE_EXEC, wait_for, wine_env

PROBE = None
STORED_PLACE = "300 150 900 560 0"
NEWER_UPDATE = {"current": "2.4.0", "latest": "2.5.0", "available": True, "method": "app", "state": "idle",
                "prelogin_outdated": False}


class SessionEndE2E(windows_e2e.WindowsE2E):
    def start_with_main_window(self):
        self.start_script("idle")
        # A stored place away from the tray icon, so the main window never lies over it.
        self.place_file = os.path.join(self.data_dir, "main-window.txt")
        with open(self.place_file, "w") as place:
            place.write(STORED_PLACE)
        app = self.start_program()
        self.wait_for_icon()
        self.control.wait(count=3, timeout=30)  # the first poll: the app knows the service runs
        main = self.window("Stand-in web app")
        return app, main

    def end_session(self, how):
        probe = subprocess.run([WINE_EXEC, PROBE, "kestal-app.exe", how], env=wine_env(), capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(probe.returncode, 0, f"the probe: {probe.stdout}{probe.stderr}")

    def ends_by_itself(self, app, main, how):
        """Moves the main window while the loop is held, ends the session, and checks the end."""
        before = geometry(main)
        xdotool("windowmove", main, "140", "90")
        self.assertTrue(wait_for(lambda: geometry(main) != before, 10), "the main window did not move")
        self.end_session(how)
        code = self.exit_code(app, 10)
        self.assertEqual(code, 0, f"the program did not end by itself within 10 s\n{self.programs_state()}")
        place = self.read(self.place_file).split()
        self.assertEqual(len(place), 5, f"main-window.txt: {place}")
        self.assertNotEqual(place[:2], STORED_PLACE.split()[:2], "the moved window's place was not written")
        self.assertEqual(self.control.requests(path="/desk/quit"), [], "a quit was asked of the service")

    def test_an_installer_closes_the_app_while_the_stop_question_is_up(self):
        app, main = self.start_with_main_window()
        self.choose("quit")
        self.assertTrue(wait_for(lambda: visible_named("Kestal"), 15), "the stop question did not show")
        self.ends_by_itself(app, main, "closeapp")

    def test_an_installer_closes_the_app_while_an_update_question_is_up(self):
        self.control.set_update_status(NEWER_UPDATE)
        app, main = self.start_with_main_window()
        self.control.wait(count=1, path="/desk/update", done=True, timeout=30)  # the tray knows it
        self.choose("update")
        self.assertTrue(wait_for(lambda: visible_named("Update to Kestal 2.5.0?"), 15),
                        "the update question did not show")
        self.ends_by_itself(app, main, "closeapp")
        self.assertEqual([r for r in self.control.requests(path="/desk/update") if r["method"] == "POST"], [],
                         "an update was asked for")

    def test_a_sign_out_while_the_tray_menu_is_open(self):
        app, main = self.start_with_main_window()
        self.open_menu()
        self.ends_by_itself(app, main, "logoff")


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    windows_e2e.APP, windows_e2e.LOADER, windows_e2e.WEB_APP_HOST = sys.argv[1], sys.argv[2], sys.argv[3]
    # A folder of its own: the windows tests, which may run meanwhile, empty theirs as they start.
    windows_e2e.SHOTS = os.path.join(wine_app.ARTIFACTS, "session-end")
    windows_e2e.FIGURES = os.path.join(windows_e2e.SHOTS, "figures.txt")
    PROBE = sys.argv[4]
    windows_e2e.ANSWER_PROBE = os.path.join(os.path.dirname(PROBE), "kestal_window_answer_probe.exe")
    tests = sys.argv[5:] or [f"SessionEndE2E.{name}" for name in dir(SessionEndE2E)
                             if name.startswith("test_") and name in SessionEndE2E.__dict__]
    unittest.main(argv=sys.argv[:1] + tests, verbosity=2)
