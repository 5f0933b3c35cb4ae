#!/usr/bin/env python3
"""The calls kestal-app.exe makes to Windows for its title bars and for a restart, written down by a
test build of the program under Wine (Wine draws no dark title bars and restarts nothing): a
restart with the icon alone is asked for once the tray icon shows, never by the smoke test or
--version; a window over the dark ground asks for a dark title bar when it is made.

  platform_calls_e2e.py RECORDING_KESTAL_APP_EXE
"""

import os
import subprocess
import sys
import unittest

import wine_app
from tray_menu import TrayMenu
from wine_app import WINE_EXEC, WineAppTest, wait_for, wine_env

THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
RESTART = "RegisterApplicationRestart --background 0"
DARK_TITLE_BAR = "DwmSetWindowAttribute Kestal.Window 20 1"
GRANT_ANY = "AllowSetForegroundWindow 4294967295"  # ASFW_ANY
CRASH_FILTER = "SetUnhandledExceptionFilter set"


def set_light_theme(value):
    """AppsUseLightTheme in the prefix: a number, or None for no value at all."""
    if value is None:
        command = ["reg", "delete", THEME_KEY, "/v", "AppsUseLightTheme", "/f"]
    else:
        command = ["reg", "add", THEME_KEY, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", str(value), "/f"]
    subprocess.run([WINE_EXEC, *command], env=wine_env(), stdin=subprocess.DEVNULL, capture_output=True, check=False)


class PlatformCalls(TrayMenu, WineAppTest):
    def setUp(self):
        super().setUp()
        self.record = os.path.join(self.temp, "platform-record.txt")
        # Wine hands the browser fallback's address to xdg-open: a stand-in takes it here.
        self.browser_dir = os.path.join(self.temp, "browser")
        os.makedirs(self.browser_dir)
        with open(os.path.join(self.browser_dir, "xdg-open"), "w") as script:
            script.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(self.browser_dir, "xdg-open"), 0o755)

    def tearDown(self):
        super().tearDown()
        subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)
        set_light_theme(None)

    def env(self):
        env = wine_env()
        env["KESTAL_TEST_PLATFORM_RECORD"] = "Z:" + self.record
        env["PATH"] = self.browser_dir + os.pathsep + env.get("PATH", "")
        return env

    def start(self, *args):
        app = subprocess.Popen([WINE_EXEC, wine_app.APP, *args], env=self.env(), stdin=subprocess.DEVNULL)
        self.apps.append(app)
        return app

    def recorded(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def end_program(self, app):
        app.kill()
        app.wait(30)
        subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)

    def test_a_run_asks_for_a_restart_with_the_icon_alone_once_its_icon_shows(self):
        self.start("--background")
        self.wait_for_icon()
        self.assertTrue(wait_for(lambda: RESTART in self.recorded(), 60), self.recorded())
        # Two passes of the status poller later, still asked once.
        self.service.control.wait(count=6, timeout=60)
        self.assertEqual([line for line in self.recorded() if "Restart" in line], [RESTART])

    def test_the_smoke_test_and_the_version_ask_for_no_restart(self):
        for args in (["--version"], ["--smoke-test"], ["--smoke-test", "--background"]):
            with self.subTest(args=args):
                subprocess.run([WINE_EXEC, wine_app.APP, *args], env=self.env(), stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=120, check=False)
                self.assertEqual([line for line in self.recorded() if "Restart" in line], [])

    def test_a_second_start_lets_the_first_copy_take_the_foreground(self):
        # Windows lets only the foreground process hand the foreground on, so the second start
        # grants it before it signals the first copy; Wine lets any window come forward.
        first = self.start("--background")
        self.wait_for_icon()
        self.assertEqual([line for line in self.recorded() if line.startswith("AllowSetForegroundWindow")], [],
                         "the first copy grants nothing")
        second = self.start()
        self.assertEqual(self.exit_code(second, 60), 0, "the second start ends once it has signalled")
        self.assertEqual([line for line in self.recorded() if line.startswith("AllowSetForegroundWindow")],
                         [GRANT_ANY])
        self.assertIsNone(first.poll(), "the first copy keeps running")

    def test_a_run_installs_the_crash_filter_before_anything_else(self):
        # Wine shows the filter's effect (tests/win/last_chance_test.cpp); here, that the real
        # program installs it, and first.
        self.start("--background")
        self.wait_for_icon()
        self.assertTrue(wait_for(lambda: RESTART in self.recorded(), 20), self.recorded())
        self.assertEqual(self.recorded()[0], CRASH_FILTER, self.recorded())
        self.assertEqual(self.recorded().count(CRASH_FILTER), 1, self.recorded())

    def test_a_window_asks_for_a_dark_title_bar_exactly_over_the_dark_ground(self):
        for light, dark_title_bar in ((None, True), (0, True), (2, True), (1, False)):
            with self.subTest(apps_use_light_theme=light):
                set_light_theme(light)
                if os.path.exists(self.record):
                    os.remove(self.record)
                app = self.start()
                # Without a web view runtime the window is made, then dropped for the browser,
                # which the log says once the window's calls are over.
                self.assertTrue(wait_for(lambda: "no window (" in self.app_log(), 30), self.app_log())
                title_bars = [line for line in self.recorded() if line.startswith("DwmSetWindowAttribute")]
                self.assertEqual(title_bars, [DARK_TITLE_BAR] if dark_title_bar else [])
                self.end_program(app)
                os.remove(os.path.join(self.data_dir, "logs", "kestal-app.log"))


if __name__ == "__main__":
    wine_app.APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
