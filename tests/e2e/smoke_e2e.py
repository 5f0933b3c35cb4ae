#!/usr/bin/env python3
"""The real program's smoke test under Wine with the web view test runtime, whose pages run in
Debian's chromium: the stand-in service down, a page that loads, a page the service answers with a
404, and a page that never finishes.

usage: smoke_e2e.py KESTAL_APP_EXE SHORT_LIMIT_EXE SHORT_LIMIT_SECONDS RUNTIME_LOADER_DLL"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import wine_app
from wine_app import WINE_EXEC, WineAppTest, wine_env

sys.path.insert(0, os.path.join(wine_app.ROOT, "tests", "webview_runtime", "tests"))
from run_runtime_tests import (chromium_version, object_reports, objects_file_env, runtime_left,  # noqa: E402
                               start_bridge, stop_bridge)

APP = SHORT_APP = LOADER = None
SHORT_SECONDS = 0


class SmokeTestWithRuntime(WineAppTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kestal-smoke-bridge-")
        cls.bridge, cls.address = start_bridge(cls.folder)
        cls.objects_file = os.path.join(cls.folder, "runtime-objects.jsonl")

    @classmethod
    def tearDownClass(cls):
        stop_bridge(cls.bridge)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def program_with_runtime(self, exe):
        """A copy of the program in a folder of its own with the test runtime's loader beside it,
        as the program loads the loader from its own folder only."""
        folder = os.path.join(self.temp, os.path.basename(exe) + "-dir")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(exe, os.path.join(folder, "kestal-app.exe"))
        shutil.copy(LOADER, os.path.join(folder, "WebView2Loader.dll"))
        return os.path.join(folder, "kestal-app.exe")

    def smoke(self, exe, timeout=120):
        env = wine_env()
        env["KESTAL_WEBVIEW_BRIDGE"] = self.address
        env.update(objects_file_env(self.objects_file))
        since = len(object_reports(self.objects_file))
        done = subprocess.run([WINE_EXEC, self.program_with_runtime(exe), "--smoke-test"], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, check=False)
        # The program ended by itself: it closed every page and gave back every runtime object.
        self.assertEqual(runtime_left(self.address, self.objects_file, since, ended_by_itself=True), [])
        return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()

    def runtime_line(self):
        version = chromium_version()
        self.assertTrue(version, "chromium --version printed no version")
        return f"WebView2 runtime {version}"

    def test_the_service_down_ends_with_four(self):
        port = self.service.port
        self.service.stop()
        code, lines = self.smoke(APP)
        self.assertEqual(lines, [self.runtime_line(), f"Kestal doesn't answer on port {port}"])
        self.assertEqual(code, 4)

    def test_a_page_that_loads_ends_with_zero(self):
        code, lines = self.smoke(APP)
        address = f"http://localhost:{self.service.port}/"
        self.assertEqual(lines, [self.runtime_line(), f"the window loaded {address}"])
        self.assertEqual(code, 0)
        self.assertTrue(any(r["path"] == "/" for r in self.service.control.requests()), "the page was never asked for")

    def test_a_page_the_service_does_not_have_ends_with_one(self):
        # The service answers, but its page is a 404 with a page of its own: that is no load.
        self.service.control.fault("/", reply={"status": 404, "body": "<title>Not found</title><p>Not found</p>",
                                               "headers": {"Content-Type": "text/html"}})
        code, lines = self.smoke(SHORT_APP)
        address = f"http://localhost:{self.service.port}/"
        self.assertEqual(lines, [self.runtime_line(),
                                 f"the window didn't load {address} within {SHORT_SECONDS}s"])
        self.assertEqual(code, 1)
        self.assertTrue(any(r["path"] == "/" for r in self.service.control.requests()), "the page was never asked for")

    def test_a_page_that_never_finishes_ends_with_one(self):
        self.service.control.fault("/", "silent")
        code, lines = self.smoke(SHORT_APP)
        address = f"http://localhost:{self.service.port}/"
        self.assertEqual(lines, [self.runtime_line(),
                                 f"the window didn't load {address} within {SHORT_SECONDS}s"])
        self.assertEqual(code, 1)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    APP, SHORT_APP, SHORT_SECONDS, LOADER = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
