#!/usr/bin/env python3
"""kestal-app.exe under Wine against the stand-in local service.

  service_e2e.py PATH/TO/kestal-app.exe

Wine takes APPDATA from its own profile, so the tests write kestal.toml, the key file and the
logs folder into the prefix's own %APPDATA%\\Kestal and remove them again afterwards.
"""

import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
from desk_service_client import DeskServiceProcess  # noqa: E402

WINE_EXEC = os.path.join(ROOT, "tools", "wine-exec")
APP = None  # set from the command line


def wine_env():
    env = dict(os.environ)
    env.setdefault("KESTAL_WINEPREFIX", os.path.join(ROOT, "build", "wine"))
    env["WINEPREFIX"] = env["KESTAL_WINEPREFIX"]
    env["WINEDEBUG"] = "-all"
    return env


def prefix_appdata():
    """The Linux path of the Wine user's %APPDATA%."""
    env = wine_env()
    out = subprocess.run([WINE_EXEC, "cmd", "/c", "echo %APPDATA%"], capture_output=True, text=True, env=env,
                         check=True).stdout.strip()
    return subprocess.run(["winepath", "-u", out], capture_output=True, text=True, env=env,
                          check=True).stdout.strip()


def new_key():
    return secrets.token_hex(32)


def header(record, name):
    for key, value in record["headers"]:
        if key.lower() == name.lower():
            return value
    return None


class ServiceE2E(unittest.TestCase):
    def setUp(self):
        self.data_dir = os.path.join(prefix_appdata(), "Kestal")
        if os.path.exists(self.data_dir):
            shutil.rmtree(self.data_dir)
        os.makedirs(os.path.join(self.data_dir, "logs"))
        os.makedirs(os.path.join(self.data_dir, "state"))
        self.key_file = os.path.join(self.data_dir, "state", "local-key")
        self.key = new_key()
        self.write_key(self.key)
        self.service = DeskServiceProcess(self.key_file).start()
        with open(os.path.join(self.data_dir, "kestal.toml"), "w") as toml:
            toml.write(f'[server]\nbind = "127.0.0.1:{self.service.port}"\n')
        self.apps = []
        self.temp = tempfile.mkdtemp(prefix="kestal-e2e-")

    def tearDown(self):
        for app in self.apps:
            if app.poll() is None:
                app.kill()
                app.wait(30)
        self.service.stop()
        shutil.rmtree(self.data_dir, ignore_errors=True)
        shutil.rmtree(self.temp, ignore_errors=True)

    def write_key(self, key):
        with open(self.key_file, "w") as f:
            f.write(key + "\n")

    def start_app(self, exe, *args):
        app = subprocess.Popen([WINE_EXEC, exe, *args], env=wine_env(), stdin=subprocess.DEVNULL)
        self.apps.append(app)
        return app

    def app_log(self):
        try:
            with open(os.path.join(self.data_dir, "logs", "kestal-app.log"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def test_polls_every_five_seconds_with_the_desk_headers_and_follows_a_new_key(self):
        control = self.service.control
        self.start_app(APP)
        first = control.wait(count=3, timeout=60)
        self.assertEqual([r["method"] + " " + r["path"] for r in first],
                         ["GET /api/health", "GET /desk/update", "GET /desk/control"])
        health, update, control_request = first
        self.assertIsNone(header(health, "X-Kestal-Desk"), "the health check carries no Desk headers")
        self.assertIsNone(header(health, "X-Kestal-Local"))
        for record in (update, control_request):
            self.assertEqual(header(record, "X-Kestal-Desk"), "1")
            self.assertEqual(header(record, "X-Kestal-Local"), self.key)

        # The next pass: five seconds after the end of the first, health and control only.
        second = control.wait(count=5, timeout=30)[3:5]
        self.assertEqual([r["path"] for r in second], ["/api/health", "/desk/control"])
        gap = second[0]["time"] - control_request["time"]
        self.assertGreaterEqual(gap, 5.0)
        self.assertLess(gap, 15.0)

        # A rewritten key file is read again for the very next request that carries the key.
        replacement = new_key()
        self.write_key(replacement)
        control.clear_requests()
        later = control.wait(count=2, path="/desk/control", timeout=30)
        self.assertEqual(header(later[0], "X-Kestal-Local"), replacement)

    def test_background_start_with_the_service_down_starts_it_after_thirty_seconds(self):
        self.service.control.listen(False)
        # A copy of the program beside a start script that leaves a mark when the host runs it.
        exe = os.path.join(self.temp, "kestal-app.exe")
        shutil.copy(APP, exe)
        mark = os.path.join(self.temp, "kestal-start.vbs.ran")
        with open(os.path.join(self.temp, "kestal-start.vbs"), "w") as script:
            script.write('Set fso = CreateObject("Scripting.FileSystemObject")\r\n'
                         'Set f = fso.CreateTextFile(WScript.ScriptFullName & ".ran", True)\r\n'
                         'f.WriteLine WScript.ScriptFullName\r\n'
                         'f.Close\r\n')
        started = time.monotonic()
        self.start_app(exe, "--background")
        deadline = started + 90
        while time.monotonic() < deadline and not os.path.exists(mark):
            time.sleep(0.5)
        self.assertTrue(os.path.exists(mark), "the start script never ran")
        self.assertGreaterEqual(time.monotonic() - started, 30.0)
        self.assertIn(" Kestal isn't running after sign-in; starting it\n", self.app_log())


if __name__ == "__main__":
    APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
