"""What the end-to-end tests of kestal-app.exe under Wine share: the Wine prefix's own
%APPDATA%\\Kestal (Wine takes APPDATA from its profile), the stand-in local service, and the
program's processes, all cleaned up after each test.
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
APP = None  # the program under test, from the command line
ARTIFACTS = os.path.join(ROOT, "build", "test-artifacts")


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


def wait_for(condition, timeout, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class WineAppTest(unittest.TestCase):
    """The app's data folder in the prefix, a stand-in service it is configured for, and the
    app's processes."""

    def setUp(self):
        # How long each test takes, for keeping the groups that run side by side even.
        begun = time.monotonic()
        self.addCleanup(lambda: print(f"{self.id()} took {time.monotonic() - begun:.0f} s", file=sys.stderr))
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
        os.makedirs(ARTIFACTS, exist_ok=True)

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

    def exit_code(self, app, timeout):
        try:
            return app.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
