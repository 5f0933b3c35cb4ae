#!/usr/bin/env python3
"""kestal-app.exe under Wine while the stand-in local service takes each kind of request the
program makes of it and never answers: the program's windows still answer WM_NULL, sent with
SendMessageTimeout as Windows does to find hung windows, within 300 ms; the tray menu opens on a
click; a page that captures keys still gets Win from the app's script. The longest answers go to
build/test-artifacts/held-service/figures.txt, beside the screenshots.

  held_service_e2e.py KESTAL_APP_EXE RUNTIME_LOADER_DLL WEB_APP_HOST PROBE_EXE [TEST...]
"""

import os
import re
import subprocess
import sys
import threading
import time
import unittest

import wine_app
import windows_e2e
from tray_menu import visible_named, xdotool
from windows_e2e import HEX64, WindowsE2E, figure
from wine_app import WINE_EXEC, wait_for, wine_env

PROBE = None
# Windows calls a window hung after 5 s and drops a keyboard hook that is 1 s late; the program's
# loop must answer far sooner whatever the service does.
LONGEST_ANSWER_MS = 300


class Probe:
    """The probe program under Wine, asking every window of kestal-app.exe for WM_NULL round
    after round; each round's longest answer, with when it arrived here."""

    def __init__(self, seconds, errors_path):
        self.rounds = []  # (time.time() when read, longest answer in ms, windows)
        self.lock = threading.Lock()
        self.errors_path = errors_path
        begun = time.monotonic()
        # What Wine says goes to a file, so that a probe that never started can say why.
        with open(errors_path, "wb") as errors:
            self.process = subprocess.Popen([WINE_EXEC, PROBE, "kestal-app.exe", str(seconds), "50"], env=wine_env(),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=errors, text=True)
        self.started = threading.Event()
        self.settled = threading.Event()  # its first line came, or its output ended
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        # Only a guard against a hang: a Wine process starts in about a second, a few on a busy machine.
        self.settled.wait(120)
        if not self.started.is_set():
            self.stop()
            raise AssertionError(f"the probe did not start: {self.state()}")
        print(f"the probe started in {time.monotonic() - begun:.1f} s", flush=True)

    def state(self):
        code = self.process.poll()
        try:
            with open(self.errors_path, encoding="utf-8", errors="replace") as f:
                said = f.read()[-2000:].strip()
        except OSError:
            said = ""
        return f"{'running' if code is None else f'ended with {code}'}; Wine said: {said or '(nothing)'}"

    def read(self):
        for line in self.process.stdout:
            if line.startswith("probe started"):
                self.started.set()
                self.settled.set()
                continue
            fields = line.split()
            if len(fields) == 3:
                with self.lock:
                    self.rounds.append((time.time(), float(fields[1]), int(fields[2])))
        self.settled.set()

    def longest(self, since, until):
        """The longest wait for an answer within [since, until], in ms, counting only the part of
        each wait that lay in it (a round's longest answer began that long before it ended);
        None when no round did."""
        with self.lock:
            found = [(min(at, until) - max(at - ms / 1000, since)) * 1000 for at, ms, _ in self.rounds
                     if at - ms / 1000 <= until and at >= since]
        return max(found, default=None)

    def wait_for_round_after(self, moment, timeout):
        def begun():
            with self.lock:
                return any(at - ms / 1000 > moment for at, ms, _ in self.rounds)
        return wait_for(begun, timeout, step=0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(30)


class HeldServiceE2E(WindowsE2E):
    def setUp(self):
        # The probe first: should it not start, nothing else has been started yet, and once it has,
        # it is ended whatever fails after it.
        self.probe = Probe(600, os.path.join(self.folder, f"probe-stderr-{self.id().rsplit('.', 1)[-1]}.txt"))
        self.addCleanup(self.probe.stop)
        super().setUp()

    def held(self, path, count=1):
        """The request the service took and holds, once it came."""
        records = self.control.wait(count=count, path=path, timeout=60)
        self.assertGreaterEqual(len(records), count, f"the program never asked for {path}")
        return records[count - 1]

    def given_up(self, record, timeout=30):
        """The record once the program gave the held request up, with when that was."""
        def ended():
            found = [r for r in self.control.requests() if r["seq"] == record["seq"] and r["done"]]
            return found[0] if found else None
        done = wait_for(ended, timeout)
        self.assertTrue(done, f"the program still waits for {record['path']}")
        return done

    def still_held(self, record):
        return not [r for r in self.control.requests() if r["seq"] == record["seq"] and r["done"]]

    def answered_in_time(self, what, since, until):
        # The probe's rounds arrive a moment after they ended: every round that could have waited
        # within the time is in once one has begun after it.
        self.probe.wait_for_round_after(until + 0.5, 60)
        longest = self.probe.longest(since, until + 0.5)
        self.assertIsNotNone(longest, f"no window of the program answered while the service held {what}")
        figure(f"longest WM_NULL answer while the service holds {what}: {longest:.0f} ms")
        with self.probe.lock:
            slow = [(round(at - since, 1), ms) for at, ms, _ in self.probe.rounds if ms >= 100 and since <= at]
        # Each request's figure is taken even when an earlier one failed.
        with self.subTest(held=what):
            self.assertLess(longest, LONGEST_ANSWER_MS, f"the program's windows hung while the service held {what}; "
                                                        f"slow rounds (seconds after the request, ms): {slow}")

    def test_the_windows_answer_while_the_service_holds_each_request(self):
        # No start script: starting the service is no part of what is measured here. A stored
        # place away from the tray icon, so the main window never lies over it.
        self.start_script(None)
        with open(os.path.join(self.data_dir, "main-window.txt"), "w") as place:
            place.write("300 150 900 560 0")

        # A health check as the window opens before the service's state is known.
        # Measured from the later of the two first health checks, the poller's and the opening
        # window's, so that the program's own start-up is not counted.
        self.control.fault("GET /api/health", "ignore")
        self.start_program()
        health = self.held("/api/health", count=2)
        self.window("Kestal")
        self.answered_in_time("a health check", health["time"], self.given_up(health)["ended"])
        self.control.clear_faults()
        self.loads(self.control, re.escape(self.base) + "(\\?link=phone|desk/diagnose)?(#kestal-local=" + HEX64 + ")?",
                   timeout=90)

        # A ticket for "Link a phone…" and for "Check connection…"; the tray menu still opens.
        self.wait_for_icon()
        self.control.fault("POST /desk/ticket", "ignore")
        for entry in ("link", "check"):
            with self.subTest(entry):
                self.control.clear_requests()
                since = time.time()
                self.choose(entry)
                ticket = self.held("/desk/ticket")
                menu = self.open_menu()
                self.assertTrue(self.still_held(ticket), "the menu opened only once the program gave the ticket up")
                self.close_menu(menu)
                self.answered_in_time(f"a ticket for the tray's {entry!r}", since, self.given_up(ticket)["ended"])
        self.control.clear_faults()

        # A claim for the loaded page once the service restarted with a new key.
        self.control.fault("POST /desk/claim", "ignore")
        self.control.clear_requests()
        since = time.time()
        self.write_key(wine_app.new_key())
        claim = self.held("/desk/claim")
        self.answered_in_time("a claim after a new key", since, self.given_up(claim)["ended"])
        self.control.clear_faults()

    def test_a_capturing_page_gets_win_while_the_service_holds_a_ticket(self):
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        pc7 = self.window("Stand-in: PC 7")
        self.loads(self.host.control, re.escape(self.pc(7)))
        self.bridge.ok(do="click", view=self.pc_view(7), selector="#keys-on")
        self.assertTrue(wait_for(lambda: [e for e in self.host.control.page_log("post") if e["text"] == "keys:on"], 60),
                        "the page never sent keys:on")

        # A new key: the main window's claim first asks for a ticket, which the service holds.
        # Nothing of it touches the PC window, which keeps the keyboard.
        self.control.fault("POST /desk/ticket", "ignore")
        self.control.clear_requests()
        self.host.control.clear_page_log()
        for attempt in range(3):
            since = time.time()
            self.write_key(wine_app.new_key())
            ticket = self.held("/desk/ticket", count=attempt + 1)
            xdotool("windowfocus", "--sync", pc7)
            self.wake_window_thread(pc7, attempt)
            xdotool("key", "super")
            keys = wait_for(lambda: len(self.host.control.page_log("key")) >= 2, 2.5, step=0.1)
            held_then = self.still_held(ticket)
            ended = self.given_up(ticket)["ended"]
            if keys:
                break
        self.answered_in_time("a ticket for a claim, Win pressed meanwhile", since, ended)
        keys = self.host.control.page_log("key")
        self.assertEqual([(k["type"], k["key"], k["code"], k["trusted"]) for k in keys[:2]],
                         [("keydown", "Meta", "MetaLeft", False), ("keyup", "Meta", "MetaLeft", False)],
                         f"the page's keys: {keys}; the app log:\n{self.app_log()}")
        self.assertTrue(held_then, "Win reached the page only once the program gave the ticket up")
        self.control.clear_faults()


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    windows_e2e.APP, windows_e2e.LOADER, windows_e2e.WEB_APP_HOST = sys.argv[1], sys.argv[2], sys.argv[3]
    # A folder of its own: the windows tests, which may run meanwhile, empty theirs as they start.
    windows_e2e.SHOTS = os.path.join(wine_app.ARTIFACTS, "held-service")
    windows_e2e.FIGURES = os.path.join(windows_e2e.SHOTS, "figures.txt")
    PROBE = sys.argv[4]
    windows_e2e.ANSWER_PROBE = PROBE
    tests = [a for a in sys.argv[5:]] or ["HeldServiceE2E.test_the_windows_answer_while_the_service_holds_each_request",
                                         "HeldServiceE2E.test_a_capturing_page_gets_win_while_the_service_holds_a_ticket"]
    unittest.main(argv=sys.argv[:1] + tests, verbosity=2)
