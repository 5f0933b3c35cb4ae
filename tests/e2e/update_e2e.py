#!/usr/bin/env python3
"""The app updating itself on a reach-only PC, under Wine: the real program (built with the
stand-in site's address and a test key, and writing down its taskbar calls, since Wine draws no
taskbar), the stand-in download site over HTTPS with a test CA and a slow line, releases signed by
tools/release/sign-release, and a stand-in setup that records how it was started. With the web
view test runtime's loader the program has its main window, whose taskbar button shows the update.

  update_e2e.py APP RELEASE-KEY.pem SITE-PORT TRUST-TOOL SETUP-STAND-IN SUMS-TAG CHECK-SECONDS [RUNTIME-LOADER]

CHECK-SECONDS is how long after its start APP asks the site, as its build was told.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import wine_app
from wine_app import ARTIFACTS, WINE_EXEC, wait_for, wine_env
from tray_menu import close_window, geometry, screenshot, visible_named, window_name, xdotool

sys.path.insert(0, os.path.join(wine_app.ROOT, "tests", "webview_runtime", "tests"))
from run_runtime_tests import (object_reports, objects_file_env, runtime_left, start_bridge,  # noqa: E402
                               stop_bridge)

KEY = PORT = TRUST_TOOL = SETUP = SUMS_TAG = LOADER = None
CHECK_SECONDS = 30
SETUP_NAME = "kestal-windows-x86_64-setup.exe"
OFFER = "Kestal 0.1.46 is available"
# The setup is padded to this size and the site sends 64 KiB every PACE_MS, so that the download
# lasts a couple of seconds and its progress has something to show.
SETUP_SIZE = 2 * 1024 * 1024
PACE_MS = 40


def taskbar_states(lines):
    """The main window's taskbar button, call by call: ("state", name) and ("value", done, total)."""
    shown = []
    for line in lines:
        call, window, *rest = line.split()
        if call == "HrInit":
            continue
        if window != "Kestal.Window":
            raise AssertionError(f"a taskbar call for another window: {line}")
        if call == "SetProgressState":
            shown.append(("state", rest[0]))
        elif call == "SetProgressValue":
            shown.append(("value", int(rest[0]), int(rest[1])))
        else:
            raise AssertionError(f"an unexpected taskbar call: {line}")
    return shown


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


def prefix_folder(variable):
    env = wine_env()
    said = subprocess.run([WINE_EXEC, "cmd", "/c", f"echo %{variable}%"], capture_output=True, text=True, env=env)
    if said.returncode != 0:
        raise AssertionError(f"cmd could not say %{variable}% (exit code {said.returncode}): {said.stderr[-2000:]}")
    return subprocess.run(["winepath", "-u", said.stdout.strip()], capture_output=True, text=True, env=env,
                          check=True).stdout.strip()


class UpdateE2E(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestal-update-e2e-")
        w = cls.work
        run("bash", os.path.join(wine_app.ROOT, "tests", "fixtures", "make-test-ca.sh"), w)
        # Trusted from a process of its own, before the app's WinHTTP starts.
        run(WINE_EXEC, TRUST_TOOL, "--trust-test-ca", "Z:" + f"{w}/ca.der", env=wine_env())
        cls.site_root = f"{w}/site"
        os.makedirs(f"{cls.site_root}/latest")
        with open(f"{w}/site-stderr.txt", "wb") as errors:
            cls.site = subprocess.Popen([sys.executable, os.path.join(wine_app.ROOT, "tests", "fixtures",
                                                                      "download_site.py"),
                                         "--root", cls.site_root, "--cert", f"{w}/site.pem", "--key", f"{w}/site.key",
                                         "--ports", f"{w}/ports", "--log", f"{w}/requests.log",
                                         "--trusted-port", str(PORT), "--pace-ms", str(PACE_MS)], stderr=errors)
        if not wait_for(lambda: os.path.exists(f"{w}/ports") or cls.site.poll() is not None, 60):
            raise RuntimeError("the download site did not start")
        if not os.path.exists(f"{w}/ports"):
            with open(f"{w}/site-stderr.txt", encoding="utf-8", errors="replace") as f:
                said = f.read()[-2000:]
            raise RuntimeError(f"the download site did not start on port {PORT} (the build's; another program may "
                               f"hold it, or set -DKESTAL_UPDATE_E2E_PORT): {said}")
        # The program runs from a folder of its own, beside the test runtime's loader when there is one;
        # its name holds a space and a letter beyond ASCII, as "C:\Program Files" and many user names do.
        app_folder = os.path.join(w, "Program Files \u00e9", "Kestal")
        cls.program = os.path.join(app_folder, os.path.basename(APP))
        os.makedirs(app_folder)
        shutil.copy(APP, cls.program)
        cls.bridge = cls.bridge_address = None
        cls.objects_file = os.path.join(w, "runtime-objects.jsonl")
        if LOADER:
            shutil.copy(LOADER, os.path.join(app_folder, "WebView2Loader.dll"))
            cls.bridge, cls.bridge_address = start_bridge(w)

    @classmethod
    def tearDownClass(cls):
        if cls.bridge:
            stop_bridge(cls.bridge)
        subprocess.run([WINE_EXEC, TRUST_TOOL, "--distrust-test-ca", "Z:" + f"{cls.work}/ca.der"], env=wine_env())
        cls.site.terminate()
        cls.site.wait(10)
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.local = os.path.join(prefix_folder("LOCALAPPDATA"), "Kestal")
        self.data = os.path.join(prefix_folder("APPDATA"), "Kestal")
        for folder in (self.local, self.data):
            shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(self.local)
        os.makedirs(os.path.join(self.data, "logs"))
        with open(os.path.join(self.local, "reach-only"), "w"):
            pass
        self.record = os.path.join(self.work, "setup-record.txt")
        self.taskbar_record = os.path.join(self.work, "taskbar-record.txt")
        for record in (self.record, self.taskbar_record):
            if os.path.exists(record):
                os.remove(record)
        self.apps = []
        self.reports_before = len(object_reports(self.objects_file))
        self.publish("0.1.46")

    def tearDown(self):
        ended = True
        for app in self.apps:
            if app.poll() is None and self.end_as_a_person(app) != 0:
                ended = False
                app.kill()
                app.wait(30)
        shutil.rmtree(self.local, ignore_errors=True)
        shutil.rmtree(self.data, ignore_errors=True)
        self.assertTrue(ended, "the program did not end when its window was closed")
        # Ended by itself, it left the runtime no page and no object alive, and gave none back twice.
        if self.bridge_address:
            self.assertEqual(runtime_left(self.bridge_address, self.objects_file, self.reports_before,
                                          ended_by_itself=True), [])

    def end_as_a_person(self, app):
        """Closes the program's windows with their close buttons; on a reach-only PC the program ends
        with its last window. Its exit code, or None when it did not end."""
        for window in [w for w in xdotool("search", "--onlyvisible", "--class", "kestal-app") if window_name(w)]:
            close_window(window)
        try:
            return app.wait(30)
        except subprocess.TimeoutExpired:
            return None

    def publish(self, version, damage_setup=False):
        """A release signed with the build's key by the release tooling."""
        latest = f"{self.site_root}/latest"
        shutil.copy(SETUP, f"{latest}/{SETUP_NAME}")
        # Bytes after a program's last section are not loaded; the stand-in still runs.
        with open(f"{latest}/{SETUP_NAME}", "ab") as f:
            f.write(bytes(max(0, SETUP_SIZE - os.path.getsize(SETUP))))
        run(os.path.join(wine_app.ROOT, "tools", "release", "sign-release"), "--sums-tag", SUMS_TAG, latest, KEY, version)
        if damage_setup:
            with open(f"{latest}/{SETUP_NAME}", "r+b") as f:
                f.seek(100)
                byte = f.read(1)
                f.seek(100)
                f.write(bytes([byte[0] ^ 0xFF]))

    def start_app(self, setup_exit_code=None):
        env = wine_env()
        env["KESTAL_TEST_SETUP_RECORD"] = "Z:" + self.record
        if setup_exit_code is not None:
            env["KESTAL_TEST_SETUP_EXIT_CODE"] = setup_exit_code
        env["KESTAL_TEST_TASKBAR_RECORD"] = "Z:" + self.taskbar_record
        if self.bridge_address:
            env["KESTAL_WEBVIEW_BRIDGE"] = self.bridge_address
            env.update(objects_file_env(self.objects_file))
        app = subprocess.Popen([WINE_EXEC, self.program], env=env, stdin=subprocess.DEVNULL)
        self.apps.append(app)
        return app

    def state(self, app):
        """What the program and the site did, for a test that waited in vain."""
        try:
            with open(os.path.join(self.work, "requests.log"), encoding="utf-8") as f:
                requests = f.read().splitlines()[-20:]
        except FileNotFoundError:
            requests = []
        try:
            with open(os.path.join(self.work, "site-stderr.txt"), encoding="utf-8", errors="replace") as f:
                site_said = f.read()[-2000:].strip()
        except FileNotFoundError:
            site_said = ""
        code = app.poll()
        return (f"the program is {'running' if code is None else f'ended with {code}'}; "
                f"its windows: {[window_name(w) for w in xdotool('search', '--onlyvisible', '--class', 'kestal-app')]}; "
                f"the site's last requests: {requests}; the site said: {site_said or '(nothing)'}; "
                f"the app log:\n{self.app_log()}")

    def app_log(self):
        try:
            with open(os.path.join(self.data, "logs", "kestal-app.log"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def taskbar(self):
        try:
            with open(self.taskbar_record, encoding="utf-8") as f:
                return taskbar_states(f.read().splitlines())
        except FileNotFoundError:
            return []

    def require_main_window(self):
        if not LOADER:
            self.skipTest("no web view test runtime: the program has no main window, so its taskbar shows nothing")

    def answer(self, box, button):
        """Clicks Yes (left) or No (right) of a Yes/No box, whose two buttons sit centred at its foot."""
        x, y, width, height = geometry(box)
        offset = -45 if button == "yes" else 45
        xdotool("mousemove", str(x + width // 2 + offset), str(y + height - 22), "click", "1")

    def site_requests(self, path):
        try:
            with open(os.path.join(self.work, "requests.log"), encoding="utf-8") as f:
                return [line for line in f.read().splitlines() if line == f"trusted {path}"]
        except FileNotFoundError:
            return []

    def wait_for_offer(self, app, timeout=90):
        started = time.monotonic()
        boxes = wait_for(lambda: visible_named(OFFER), CHECK_SECONDS + timeout)
        if not boxes:
            screenshot(f"no-offer-{self.id().rsplit('.', 1)[-1]}.png")
        self.assertTrue(boxes, f"the update question never showed; {self.state(app)}")
        self.assertGreaterEqual(time.monotonic() - started, CHECK_SECONDS,
                                f"the check waits {CHECK_SECONDS} seconds after start")
        return boxes[0]

    def test_not_now_is_kept_and_honoured_by_the_next_start(self):
        app = self.start_app()
        box = self.wait_for_offer(app)
        screenshot("update-offer.png")
        self.answer(box, "no")
        declined = os.path.join(self.local, "update", "update-declined")
        self.assertTrue(wait_for(lambda: os.path.exists(declined), 30), "no Not now record")
        with open(declined) as f:
            version, seconds = f.read().split()
        self.assertEqual(version, "0.1.46")
        self.assertLess(abs(int(seconds) - time.time()), 120)
        self.assertEqual(self.end_as_a_person(app), 0)

        checks = len(self.site_requests("/latest/version-windows.txt"))
        again = self.start_app()
        self.assertTrue(wait_for(lambda: len(self.site_requests("/latest/version-windows.txt")) > checks,
                                 CHECK_SECONDS + 90), "the next start never checked")
        # The question would show a moment after the site answered; none within this long is none.
        self.assertFalse(wait_for(lambda: visible_named(OFFER), 15), "asked again within 72 hours")
        self.assertIsNone(again.poll())
        self.assertFalse(os.path.exists(self.record), "nothing was installed")

    def test_yes_downloads_verifies_and_starts_the_setup(self):
        app = self.start_app()
        self.answer(self.wait_for_offer(app), "yes")
        self.assertTrue(wait_for(lambda: os.path.exists(self.record), 60), "the setup never started")
        with open(self.record, encoding="utf-8") as f:
            record = f.read()
        arguments = [line[4:] for line in record.splitlines() if line.startswith("arg=")]
        self.assertEqual(arguments, ["/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/UPDATE=1"])
        for handle in ("stdin", "stdout", "stderr"):
            self.assertIn(f"{handle}=null", record)
        log = self.app_log()
        self.assertIn(" updating to 0.1.46: ", log)
        self.assertIn(f"{SETUP_NAME} checked, running it\n", log)

    def test_the_download_shows_on_the_main_windows_taskbar_button(self):
        self.require_main_window()
        app = self.start_app()
        box = self.wait_for_offer(app)
        # The download's share shows on the main window's button: the answer waits for the window,
        # which a busy machine may show after the question.
        self.assertTrue(wait_for(lambda: [w for w in xdotool("search", "--onlyvisible", "--class", "kestal-app")
                                          if window_name(w) not in ("", OFFER)], 60), "no main window")
        self.answer(box, "yes")
        self.assertTrue(wait_for(lambda: os.path.exists(self.record), 60), "the setup never started")
        self.assertTrue(wait_for(lambda: self.taskbar()[-1:] == [("state", "none")], 30), self.taskbar())
        shown = self.taskbar()
        # Busy while the signature is checked, the download's share, busy while its digest is
        # checked, and nothing once the setup runs.
        states = [entry[1] for entry in shown if entry[0] == "state"]
        collapsed = [s for k, s in enumerate(states) if k == 0 or s != states[k - 1]]
        self.assertEqual(collapsed, ["indeterminate", "normal", "indeterminate", "none"], shown)
        values = [entry[1:] for entry in shown if entry[0] == "value"]
        # The site takes at least 32 x 40 ms over the setup, so a count every quarter second shows.
        self.assertGreaterEqual(len(values), 3, f"the download's share never moved: {shown}")
        self.assertTrue(all(total == SETUP_SIZE for _, total in values), values)
        done = [d for d, _ in values]
        self.assertEqual(done, sorted(done), values)
        self.assertEqual(done[0], 0)

    def test_a_damaged_setup_is_refused_and_explained(self):
        self.publish("0.1.46", damage_setup=True)
        app = self.start_app()
        self.answer(self.wait_for_offer(app), "yes")
        box = wait_for(lambda: visible_named("Kestal didn't update"), 60)
        self.assertTrue(box, "no warning about the damaged download")
        screenshot("update-damaged.png")
        self.assertIn(" update: ", self.app_log())
        self.assertFalse(os.path.exists(self.record), "the damaged setup was never started")
        self.assertFalse(os.path.exists(os.path.join(self.local, "update", SETUP_NAME)), "no damaged setup is kept")
        if not LOADER:
            return
        # The button is red while the warning is up, and clear once it is closed.
        self.assertEqual(self.taskbar()[-1], ("state", "error"), self.taskbar())
        xdotool("windowfocus", "--sync", box[0])
        xdotool("key", "--window", box[0], "Return")
        self.assertTrue(wait_for(lambda: not visible_named("Kestal didn't update"), 30), "the warning stayed")
        self.assertTrue(wait_for(lambda: self.taskbar()[-1:] == [("state", "none")], 30), self.taskbar())

    def test_a_setup_that_fails_is_reported_with_its_code(self):
        app = self.start_app(setup_exit_code="1")
        self.answer(self.wait_for_offer(app), "yes")
        box = wait_for(lambda: visible_named("Kestal didn't update"), 60)
        self.assertTrue(box, "no warning about the failed setup")
        self.assertEqual(len(box), 1, "one warning")
        screenshot("update-setup-failed.png")
        self.assertTrue(os.path.exists(self.record), "the setup never ran")
        self.assertIn(" update: The setup stopped with code 1. Try again.\n", self.app_log())
        xdotool("windowfocus", "--sync", box[0])
        xdotool("key", "--window", box[0], "Return")
        self.assertTrue(wait_for(lambda: not visible_named("Kestal didn't update"), 30), "the warning stayed")
        if LOADER:
            # The button is clear again, as after any failure.
            self.assertTrue(wait_for(lambda: self.taskbar()[-1:] == [("state", "none")], 30), self.taskbar())


if __name__ == "__main__":
    APP, KEY, PORT, TRUST_TOOL, SETUP, SUMS_TAG, CHECK_SECONDS, LOADER = sys.argv[1:9]
    CHECK_SECONDS = int(CHECK_SECONDS)
    del sys.argv[1:9]
    unittest.main(verbosity=2)
