#!/usr/bin/env python3
"""kestal-app.exe under Wine against the stand-in local service.

  service_e2e.py PATH/TO/kestal-app.exe
"""

import os
import shutil
import sys
import time
import unittest

import wine_app
from wine_app import WineAppTest, header, new_key, wait_for


class ServiceE2E(WineAppTest):
    def test_polls_every_five_seconds_with_the_desk_headers_and_follows_a_new_key(self):
        control = self.service.control
        # Started as at sign-in, so that no main window's ticket request joins the poller's.
        self.start_app(wine_app.APP, "--background")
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
        second = control.wait(count=5, timeout=60)[3:5]
        self.assertEqual([r["path"] for r in second], ["/api/health", "/desk/control"])
        gap = second[0]["time"] - control_request["time"]
        self.assertGreaterEqual(gap, 5.0)
        self.assertLess(gap, 15.0)

        # A rewritten key file is read again for the very next request that carries the key.
        replacement = new_key()
        self.write_key(replacement)
        control.clear_requests()
        later = control.wait(count=2, path="/desk/control", timeout=60)
        self.assertEqual(header(later[0], "X-Kestal-Local"), replacement)

    def test_a_flooding_or_trickling_peer_costs_one_exchange_and_the_poller_goes_on(self):
        control = self.service.control
        # Started as at sign-in, so that no main window's ticket request joins the poller's.
        self.start_app(wine_app.APP, "--background")
        control.wait(count=3, timeout=60)
        # Far more than a reply may hold, and a reply that would take minutes at a byte a second.
        for mode, rule, most in [("flood", {"size": 256 << 20}, 64 << 20), ("trickle", {"interval_ms": 1000}, 10)]:
            with self.subTest(mode):
                control.fault("GET /desk/control", mode, times=1, **rule)
                control.clear_requests()
                faulty = control.wait(count=1, path="/desk/control", done=True, timeout=60)
                self.assertTrue(faulty, "the app held on to the connection")
                self.assertEqual(faulty[0]["reply"]["mode"], mode)
                self.assertLess(faulty[0]["sent"], most, "the app stopped reading early")
                # The next pass asks again and gets its answer.
                later = control.wait(count=2, path="/desk/control", done=True, timeout=60)
                self.assertTrue(later, "the poller stopped")
                self.assertEqual(later[1]["reply"], {"status": 200, "mode": "answer"})

    def test_background_start_with_the_service_down_starts_it_after_thirty_seconds(self):
        self.service.control.listen(False)
        # A copy of the program beside a start script that leaves a mark when the host runs it,
        # in a folder whose name holds a space and a letter beyond ASCII, as "C:\Program Files"
        # and many user names do: the script's path must reach the host as one argument.
        folder = os.path.join(self.temp, "Program Files \u00e9", "Kestal")
        os.makedirs(folder)
        exe = os.path.join(folder, "kestal-app.exe")
        shutil.copy(wine_app.APP, exe)
        mark = os.path.join(folder, "kestal-start.vbs.ran")
        with open(os.path.join(folder, "kestal-start.vbs"), "w") as script:
            script.write('Set fso = CreateObject("Scripting.FileSystemObject")\r\n'
                         'Set f = fso.CreateTextFile(WScript.ScriptFullName & ".ran", True)\r\n'
                         'f.WriteLine WScript.ScriptFullName\r\n'
                         'f.Close\r\n')
        started = time.monotonic()
        self.start_app(exe, "--background")
        self.assertTrue(wait_for(lambda: os.path.exists(mark), 90), "the start script never ran")
        self.assertGreaterEqual(time.monotonic() - started, 30.0)
        self.assertIn(" Kestal isn't running after sign-in; starting it\n", self.app_log())



if __name__ == "__main__":
    wine_app.APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
