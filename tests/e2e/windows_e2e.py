#!/usr/bin/env python3
"""The main window and the PC windows of the real kestal-app.exe under Wine, with the web view test
runtime, whose pages run in Debian's chromium: the stand-in web app from the stand-in local service
and from a stand-in web app host (HTTPS on loopback under the build's web app host name), page
buttons clicked through the bridge, the tray menu clicked with xdotool. Screenshots of each state
and the figures go to build/test-artifacts/windows.

  windows_e2e.py KESTAL_APP_EXE RUNTIME_LOADER_DLL WEB_APP_HOST SETUP_LIMIT_APP_EXE SETUP_LIMIT_SECONDS GROUP [TEST...]

SETUP_LIMIT_APP_EXE is the same program with a web view setup limit of SETUP_LIMIT_SECONDS. GROUP
is one of GROUPS below, whose tests run unless TEST names some; its screenshots and figures go to
build/test-artifacts/windows/GROUP.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import wine_app
from tray_menu import TrayMenu, close_window, geometry, viewable, visible_named, window_name, xdotool
from wine_app import WINE_EXEC, WineAppTest, wait_for, wine_env

sys.path.insert(0, os.path.join(wine_app.ROOT, "tests", "webview_runtime", "tests"))
from run_runtime_tests import (bridge_calls, bridge_control, object_reports, objects_file_env,  # noqa: E402
                               runtime_left, start_bridge, stop_bridge)
from web_app_host import WebAppHostProcess, make_certificates, resolver_rules  # noqa: E402
from desk_service_client import DeskControl  # noqa: E402

APP = LOADER = LIMIT_APP = FOCUS_PROBE = ANSWER_PROBE = None
LIMIT_SECONDS = 60
WEB_APP_HOST = "app.kestal.example"
SHOTS = os.path.join(wine_app.ARTIFACTS, "windows")
FIGURES = os.path.join(SHOTS, "figures.txt")
HEX64 = "[0-9a-f]{64}"
GIVE_UP_BOX = "Kestal's window stopped working"
# A start script that starts nothing, so the app's start watcher waits on the test's stand-in.
IDLE_START_SCRIPT = "' kestal-start.vbs of the windows tests: the test's stand-in is the service\r\nWScript.Quit 0\r\n"


class Bridge:
    """The control requests of the web view test runtime's bridge."""

    def __init__(self, address):
        self.address = address

    def control(self, **request):
        return bridge_control(self.address, **request)

    def ok(self, **request):
        reply = json.loads(self.control(**request))
        if reply != {"ok": True}:
            raise AssertionError(f"the bridge refused {request}: {reply}")

    def views(self):
        return json.loads(self.control(do="views"))

    def calls(self):
        return bridge_calls(self.address)

    def view(self, predicate, timeout=30):
        """The id of the newest web view whose address passes predicate (a window built again
        after its browser ended has a new one)."""
        found = wait_for(lambda: [v["view"] for v in self.views() if predicate(v["url"])], timeout)
        if not found:
            raise AssertionError(f"no such web view among {self.views()}")
        return max(found)


def unique_colours(window):
    """How many colours the window's picture holds: one or two while only its ground shows."""
    picture = subprocess.run(["import", "-window", window, "png:-"], capture_output=True).stdout
    if not picture:
        return 0
    out = subprocess.run(["convert", "png:-", "-format", "%k", "info:"], input=picture, capture_output=True).stdout
    return int(out or b"0")


def maximized(window):
    """Whether Wine maximized the window. With no window manager on the test display, Wine leaves
    the X window at its restored size and only announces the state."""
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def colours(picture):
    """The colours of a PNG picture, each with how many of its pixels have it."""
    histogram = subprocess.run(["convert", "png:-", "-format", "%c", "histogram:info:"], input=picture,
                               capture_output=True).stdout.decode()
    found = {}
    for line in histogram.splitlines():
        entry = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if entry:
            found[tuple(int(entry.group(k)) for k in (2, 3, 4))] = int(entry.group(1))
    return found


def light_pixels(picture):
    """How many pixels of a PNG picture are white or nearly so (every channel 200 or more)."""
    return sum(count for colour, count in colours(picture).items() if min(colour) >= 200)


def private_bytes(marker):
    """Private memory of the Wine process whose command line holds marker (the largest, should a
    launcher share it), from Linux: the private pages it has in memory (Private_Clean +
    Private_Dirty), in bytes."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if marker.encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/smaps_rollup") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line and not line.startswith(" "))
        except OSError:
            continue
        found.append(sum(int(fields[k].split()[0]) * 1024 for k in ("Private_Clean", "Private_Dirty") if k in fields))
    return max(found, default=None)


def figure(text):
    print(f"figure: {text}", flush=True)
    with open(FIGURES, "a", encoding="utf-8") as out:
        out.write(text + "\n")


class WindowsE2E(TrayMenu, WineAppTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kestal-windows-e2e-")
        certs = make_certificates(os.path.join(cls.folder, "ca"), WEB_APP_HOST)
        cls.host = WebAppHostProcess(certs, WEB_APP_HOST).start()
        env = dict(os.environ, KESTAL_WEBVIEW_HOST_RULES=resolver_rules(cls.host.port, WEB_APP_HOST),
                   KESTAL_WEBVIEW_TRUST_CERT=os.path.join(certs, "site.pem"))
        cls.bridge_process, address = start_bridge(cls.folder, env)
        cls.bridge = Bridge(address)
        cls.objects_file = os.path.join(cls.folder, "runtime-objects.jsonl")
        # The default browser: Wine hands web addresses to xdg-open, found on the path.
        cls.browser_dir = os.path.join(cls.folder, "browser")
        cls.browser_record = os.path.join(cls.folder, "browser-opened")
        os.makedirs(cls.browser_dir)
        with open(os.path.join(cls.browser_dir, "xdg-open"), "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{cls.browser_record}'\n")
        os.chmod(os.path.join(cls.browser_dir, "xdg-open"), 0o755)
        shutil.rmtree(SHOTS, ignore_errors=True)
        os.makedirs(SHOTS)

    @classmethod
    def tearDownClass(cls):
        stop_bridge(cls.bridge_process)
        cls.host.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.control = self.service.control
        self.port = self.service.port
        self.base = f"http://localhost:{self.port}/"
        self.host.control.clear_page_log()
        if os.path.exists(self.browser_record):
            os.remove(self.browser_record)
        self.program_dir = os.path.join(self.temp, "app")
        os.makedirs(self.program_dir)
        shutil.copy(APP, os.path.join(self.program_dir, "kestal-app.exe"))
        shutil.copy(LOADER, os.path.join(self.program_dir, "WebView2Loader.dll"))
        self.reports_before = len(object_reports(self.objects_file))
        self.ending = []  # what stood in the way of ending the program as a person does

    def tearDown(self):
        # The program ends as a person ends it, before its windows' service goes; should it not,
        # it is killed, and that is the test's failure.
        running = [app for app in self.apps if app.poll() is None]
        self.ending = []
        try:
            ended = all(self.end_as_a_person(app) == 0 for app in running)
            if not ended:
                self.shot(f"not-ended-{self.id().rsplit('.', 1)[-1]}.png")
                self.ending.append(f"its windows then: {[window_name(w) for w in self.program_windows()]}")
                self.ending.append(f"its windows' answers to WM_NULL: {self.window_answers()}")
            # The log goes with the data folder in the base class's tear-down.
            log = self.app_log()
        finally:
            # Whatever failed above, the next test must not find this one's program or service.
            super().tearDown()
            subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)
        self.assertTrue(ended, f"the program did not end as a person ends it ({'; '.join(self.ending)}); "
                               f"the app log:\n{log}")
        # Once the program ended, its pages are gone, it gave back no runtime object twice, and it
        # left none alive.
        self.assertEqual(runtime_left(self.bridge.address, self.objects_file, self.reports_before,
                                      ended_by_itself=True), [])

    def window_answers(self):
        """How the program's windows answer WM_NULL, as Windows asks to find hung ones: a loop that
        does not answer is the program's fault, a missed click the test's."""
        if not ANSWER_PROBE:
            return "not asked: no probe was given"
        try:
            out = subprocess.run([WINE_EXEC, ANSWER_PROBE, "kestal-app.exe", "3", "500"], env=wine_env(),
                                 capture_output=True, text=True, timeout=60).stdout
        except subprocess.TimeoutExpired:
            return "the probe did not end within 60 s"
        rounds = [line.split() for line in out.splitlines() if len(line.split()) == 3]
        return "; ".join(f"{float(r[1]):.0f} ms longest of {r[2]} windows" for r in rounds) or "no window answered"

    def program_windows(self):
        """The program's visible windows (Wine names their X class after the program file)."""
        return [w for w in xdotool("search", "--onlyvisible", "--class", "kestal-app") if window_name(w)]

    def end_as_a_person(self, app):
        """Closes the program's boxes and windows with their close buttons and hides its tray icon,
        as a person would; the program's exit code, or None when it did not end."""
        for box in visible_named(GIVE_UP_BOX):
            self.press(box, "Return")
        for _ in range(3):
            closing = self.program_windows()
            for window in closing:
                close_window(window)
            # Each closed window is awaited by itself: a search while windows are being destroyed
            # can come back empty before they have left the screen.
            if wait_for(lambda: not any(viewable(w) for w in closing) and not self.program_windows(), 10):
                break
        else:
            self.ending.append(f"windows left open: {[window_name(w) for w in self.program_windows()]}")
        if app.poll() is None:
            tray = wait_for(lambda: visible_named("Wine System Tray"), 30)
            if tray:
                self.tray = tray[0]
                try:
                    self.choose("quit")
                except AssertionError as failure:
                    self.ending.append(f"Quit could not be chosen: {failure}")
                    return self.exit_code(app, 0)
                question = wait_for(lambda: visible_named("Kestal"), 60)
                if question:
                    self.press(question[0], "Return")  # "Hide icon only", the default
                else:
                    self.ending.append("no question after Quit")
            else:
                self.ending.append("no tray icon")
        return self.exit_code(app, 30)

    # --- the program

    def start_script(self, kind):
        """Beside the program: none, a start script that starts nothing, or the one of ./dev run."""
        script = os.path.join(self.program_dir, "kestal-start.vbs")
        if kind == "idle":
            with open(script, "w", newline="") as out:
                out.write(IDLE_START_SCRIPT)
        elif kind == "stand-in":
            subprocess.run(["bash", os.path.join(wine_app.ROOT, "tools", "run", "prepare-run.sh"), self.program_dir],
                           check=True, stdout=subprocess.DEVNULL)
        elif os.path.exists(script):
            os.remove(script)

    def start_program(self, *args, exe=None):
        if exe:
            shutil.copy(exe, os.path.join(self.program_dir, "kestal-app.exe"))
        env = wine_env()
        env["KESTAL_WEBVIEW_BRIDGE"] = self.bridge.address
        env.update(objects_file_env(self.objects_file))
        env["PATH"] = self.browser_dir + os.pathsep + env.get("PATH", "")
        # What Wine itself says goes to a file, so that a program that never came up can say why.
        errors = open(os.path.join(self.temp, f"wine-stderr-{len(self.apps)}.txt"), "wb")
        self.addCleanup(errors.close)
        app = subprocess.Popen([WINE_EXEC, os.path.join(self.program_dir, "kestal-app.exe"), *args], env=env,
                               stdin=subprocess.DEVNULL, stderr=errors)
        self.apps.append(app)
        return app

    def programs_state(self):
        """Each program started in this test: running or its exit code, and the tail of Wine's
        output; then the program's windows and its log."""
        lines = []
        for n, app in enumerate(self.apps):
            code = app.poll()
            try:
                with open(os.path.join(self.temp, f"wine-stderr-{n}.txt"), encoding="utf-8", errors="replace") as f:
                    said = f.read()[-2000:]
            except OSError:
                said = ""
            lines.append(f"program {n}: {'running' if code is None else f'ended with {code}'}; "
                         f"Wine said: {said.strip() or '(nothing)'}")
        lines.append(f"its windows: {[window_name(w) for w in self.program_windows()]}")
        lines.append(f"the app log:\n{self.app_log()}")
        return "\n".join(lines)

    def end_program(self, app):
        """Kills the program, where a kill is what the test is about: what it left is not counted."""
        app.kill()
        app.wait(30)
        subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)
        self.reports_before = len(object_reports(self.objects_file))

    # --- what shows

    def window(self, title, timeout=60):
        found = wait_for(lambda: visible_named(title), timeout)
        if not found:
            self.shot(f"no-window-{self.id().rsplit('.', 1)[-1]}.png")
        self.assertTrue(found, f"no window named {title!r}\n{'' if found else self.programs_state()}")
        return found[0]

    def shot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name)], check=False)

    def loads(self, control, address_pattern, count=1, timeout=120):
        """The page log's loads whose address matches, once there are count of them."""
        def found():
            try:
                log = control.page_log("load")
            except ConnectionRefusedError:
                return None  # a service just started opens its control port a moment after its own
            entries = [e for e in log if re.fullmatch(address_pattern, e["url"])]
            return entries if len(entries) >= count else None
        entries = wait_for(found, timeout, step=0.3)
        self.assertTrue(entries, f"fewer than {count} loads of {address_pattern}: "
                                 f"{[e['url'] for e in control.page_log('load')]}\n"
                                 f"{'' if entries else self.programs_state()}")
        return entries

    def app_log_has(self, text, timeout=60):
        if wait_for(lambda: text in self.app_log(), timeout):
            return
        # What the program last asked of the runtime shows where it stopped.
        calls = [f"env {c['env']}: {c['call']}" for c in self.bridge.calls()[-25:]]
        self.fail(f"no {text!r} in the app log:\n{self.app_log()}\nthe runtime's last calls:\n" + "\n".join(calls))

    def pc(self, pid, extra=""):
        return f"https://{WEB_APP_HOST}/pair?pid={pid}{extra}"

    def main_view(self):
        return self.bridge.view(lambda url: url.startswith(self.base))

    def pc_view(self, pid):
        return self.bridge.view(lambda url: url == self.pc(pid))

    def post_open(self, view, address):
        self.bridge.ok(do="fill", view=view, selector="#address", value=address)
        self.bridge.ok(do="click", view=view, selector="#post-open")

    # --- the tests

    def test_main_window_pc_windows_full_screen_and_recovery(self):
        self.start_script("idle")
        self.control.set(health=False)
        self.start_program()

        # The starting page while the stand-in does not answer; the web app with a ticket once it does.
        self.assertTrue(wait_for(lambda: any(c["call"] == "ICoreWebView2::NavigateToString"
                                             and "Starting Kestal\u2026" in c["args"].get("html", "")
                                             for c in self.bridge.calls()), 60), "the starting page never loaded")
        self.window("Kestal")
        self.shot("starting-page.png")
        self.control.set(health=True)
        [load] = self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.assertEqual(load["title"], "Stand-in web app")
        [claim] = self.control.wait_page_log(1, "claim")
        self.assertEqual(claim["status"], 200, "the ticket in the address was not one the service gave")
        main = self.window("Stand-in web app")
        self.shot("web-app.png")
        main_view = self.main_view()

        # localhost on another port goes to the default browser; the page stays.
        elsewhere = f"http://localhost:{self.port + 1}/elsewhere"
        self.bridge.ok(do="fill", view=main_view, selector="#address", value=elsewhere)
        self.bridge.ok(do="click", view=main_view, selector="#follow")
        self.assertTrue(wait_for(lambda: os.path.exists(self.browser_record)
                                 and elsewhere in open(self.browser_record).read(), 30),
                        "the browser stand-in was not asked to open the address")
        self.assertEqual(self.main_view(), main_view, "the main window left its page")

        # Three ways to ask for pid=7 give one window; pid=8 after them shows they were all handled.
        self.bridge.ok(do="click", view=main_view, selector="#open-pc-7")
        pc7 = self.window("Stand-in: PC 7")
        self.bridge.ok(do="click", view=main_view, selector="#link-pc-7")
        self.post_open(main_view, self.pc(7, "&from=another+key"))
        self.bridge.ok(do="click", view=main_view, selector="#open-pc-8")
        self.window("Stand-in: PC 8")
        self.assertEqual(len(visible_named("Stand-in: PC 7")), 1)
        self.assertEqual(len(self.loads(self.host.control, re.escape(self.pc(7)))), 1)
        self.shot("two-pc-windows.png")

        # The page's full-screen element: the window covers the monitor, then returns to its place.
        screen = tuple(int(n) for n in xdotool("getdisplaygeometry"))
        place = geometry(pc7)
        pc7_view = self.pc_view(7)
        self.bridge.ok(do="click", view=pc7_view, selector="#full-screen")
        self.assertTrue(wait_for(lambda: geometry(self.window("Stand-in: PC 7"))[2:] == screen, 60),
                        f"full screen is {geometry(self.window('Stand-in: PC 7'))} on a screen of {screen}; the page "
                        f"reported {self.host.control.page_log('full-screen') + self.host.control.page_log('full-screen-refused')}"
                        f", the app read the page's state {self.asked_full_screen()} times")
        self.assertEqual(geometry(self.window("Stand-in: PC 7"))[:2], (0, 0))
        self.shot("pc-window-full-screen.png")
        self.bridge.ok(do="click", view=pc7_view, selector="#leave-full-screen")
        self.assertTrue(wait_for(lambda: geometry(self.window("Stand-in: PC 7")) == place, 60),
                        f"back at {geometry(self.window('Stand-in: PC 7'))}, was {place}")
        self.assertEqual([e["on"] for e in self.host.control.page_log("full-screen")], [True, False])

        # Places the windows keep: where the rebuilt windows must come back.
        main_place, pc7_place = self.move_and_wait_for_saves(main, (60, 40), self.window("Stand-in: PC 7"), (300, 180))

        # A crashed renderer reloads the page.
        self.bridge.ok(do="crashRenderer", view=pc7_view)
        self.loads(self.host.control, re.escape(self.pc(7)), count=2)
        self.app_log_has("a WebView2 process failed (kind 1): Reload")

        # The browser ends: both windows are built again where they were; the main one with a new ticket.
        tickets = {e["ticket"] for e in self.control.page_log("load")}
        self.bridge.control(do="endBrowser")
        self.app_log_has("a WebView2 process failed (kind 0): Recreate")
        self.loads(self.host.control, re.escape(self.pc(7)), count=3)
        fresh = wait_for(lambda: [e for e in self.control.page_log("load") if e["ticket"] not in tickets], 60)
        self.assertTrue(fresh, "the main window came back without a new ticket")
        self.assertRegex(fresh[0]["url"], re.escape(self.base) + "#kestal-local=" + HEX64)
        self.assertTrue(wait_for(lambda: geometry(self.window("Stand-in: PC 7")) == pc7_place, 60),
                        f"the PC window came back at {geometry(self.window('Stand-in: PC 7'))}, was {pc7_place}")
        self.assertTrue(wait_for(lambda: geometry(self.window("Stand-in web app")) == main_place, 60),
                        f"the main window came back at {geometry(self.window('Stand-in web app'))}, was {main_place}")
        self.shot("rebuilt-after-browser-end.png")

        # Within the minute: the third failure of PC 7 reloads, the fourth gives up with the box.
        self.bridge.ok(do="crashRenderer", view=self.pc_view(7))
        self.loads(self.host.control, re.escape(self.pc(7)), count=4)
        self.assertFalse(visible_named(GIVE_UP_BOX))
        self.bridge.ok(do="crashRenderer", view=self.pc_view(7))
        self.assertTrue(wait_for(lambda: visible_named(GIVE_UP_BOX), 30),
                        f"no {GIVE_UP_BOX!r} box; the app log:\n{self.app_log()}")
        self.app_log_has("a WebView2 process failed (kind 1): GiveUp")
        self.shot("gave-up.png")

    def test_a_web_view_that_fails_late_leaves_no_blank_window(self):
        # WebView2 reports a controller it could not make from its completion handler, after the
        # window was made: tried once more in a fresh environment, then the window goes and
        # Kestal opens in the browser with a ticket.
        self.addCleanup(self.bridge.ok, do="resetFaults")
        for _ in range(2):
            self.bridge.ok(do="failNext", what="controller", hresult=0x80004004)  # E_ABORT
        self.start_script("idle")
        self.start_program()
        # Two creations and a fresh environment between them, on a program Wine has just started.
        self.app_log_has("no window (the web view couldn't be created", timeout=60)
        self.assertIn("(error 2147500036)); opening Kestal without it", self.app_log())
        self.assertTrue(wait_for(lambda: re.search(re.escape(self.base) + "#kestal-local=" + HEX64,
                                                   self.read(self.browser_record) or ""), 30),
                        "the browser stand-in was not asked to open Kestal with a ticket")
        self.assertTrue(wait_for(lambda: not visible_named("Kestal"), 30), "a window without its page stayed")

    def test_page_scripts_added_late_still_reach_the_first_page(self):
        # WebView2 adds document scripts asynchronously; a page loaded before they were added
        # would have no window.ipc.
        self.addCleanup(self.bridge.ok, do="resetFaults")
        self.bridge.ok(do="scriptDelay", ms=2000)
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.post_open(self.main_view(), self.pc(9))
        [post] = self.control.wait_page_log(1, "post")
        self.assertTrue(post["sent"], f"the first page had no window.ipc: {post}")
        self.window("Stand-in: PC 9")

    def test_a_listener_on_ipv6_loopback_at_the_port_gets_nothing(self):
        # Any program may listen on [::1] at the service's port while the service holds
        # 127.0.0.1; Chromium would try [::1] first for "localhost" and hand it the ticket.
        intruder = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.addCleanup(intruder.close)
        intruder.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        intruder.bind(("::1", self.port))
        intruder.listen(8)
        intruder.settimeout(0.2)
        reached = []
        stop = threading.Event()

        def listen():
            while not stop.is_set():
                try:
                    conn, _ = intruder.accept()
                except (socket.timeout, OSError):
                    continue
                with conn:
                    conn.settimeout(2)
                    try:
                        reached.append(conn.recv(4096).decode("latin-1").split("\r\n", 1)[0] or "(a connection)")
                    except OSError:
                        reached.append("(a connection)")

        listener = threading.Thread(target=listen, daemon=True)
        listener.start()
        self.addCleanup(listener.join, 5)
        self.addCleanup(stop.set)
        self.start_script("idle")
        self.start_program()
        # The service answers from the start, so the window may carry the page's title before a
        # first look finds it named "Kestal".
        loaded = wait_for(lambda: [e for e in self.control.page_log("load")
                                   if re.fullmatch(re.escape(self.base) + "#kestal-local=" + HEX64, e["url"])], 60)
        self.assertEqual(reached, [], "the [::1] listener was reached")
        self.assertTrue(loaded, "the web app never loaded from 127.0.0.1")
        self.window("Stand-in web app")

    def environments(self):
        return sum(c["call"] == "CreateCoreWebView2EnvironmentWithOptions" for c in self.bridge.calls())

    def next_case(self):
        """Between the cases of one test: a new app log, browser record and count of what was left."""
        for path in (os.path.join(self.data_dir, "logs", "kestal-app.log"), self.browser_record):
            if os.path.exists(path):
                os.remove(path)
        self.reports_before = len(object_reports(self.objects_file))

    def test_a_web_view_setup_that_never_completes_falls_back_within_the_limit(self):
        # WebView2 has been seen to leave a completion away for hours; the window does not wait for it.
        self.addCleanup(self.bridge.ok, do="resetFaults")
        fallback = f"no window (the web view wasn't ready within {LIMIT_SECONDS} seconds); opening Kestal without it"
        for step in ("environment", "controller", "script"):
            with self.subTest(step):
                self.next_case()
                self.bridge.ok(do="hangNext", what=step)
                self.start_script("idle")
                app = self.start_program(exe=LIMIT_APP)
                self.window("Kestal")
                self.assertNotIn("no window", self.app_log(), "it gave up before its limit")
                self.app_log_has(fallback, timeout=LIMIT_SECONDS + 60)
                self.assertTrue(wait_for(lambda: re.search(re.escape(self.base) + "#kestal-local=" + HEX64,
                                                           self.read(self.browser_record) or ""), 30),
                                "the browser stand-in was not asked to open Kestal with a ticket")
                self.assertTrue(wait_for(lambda: not visible_named("Kestal"), 30), "a window without its page stayed")
                self.assertEqual(self.end_as_a_person(app), 0)
                self.assertEqual(runtime_left(self.bridge.address, self.objects_file, self.reports_before,
                                              ended_by_itself=True), [])

    def test_after_the_browser_failed_the_windows_come_back_in_one_new_environment(self):
        # WebView2 raises BrowserProcessExited after ProcessFailed or before it; an environment made
        # while the failed browser's processes are still going would be handed to that browser.
        self.addCleanup(self.bridge.ok, do="resetFaults")
        # The last case ends the browser while the PC window's web view is still being made.
        for order, building in (("after", False), ("before", False), ("before", True)):
            with self.subTest(order=order, building=building):
                self.next_case()
                self.bridge.ok(do="browserExit", order=order, ms=3000)
                # The page logs keep the earlier cases' loads: the waits are for this case's own.
                web_app = re.escape(self.base) + "#kestal-local=" + HEX64
                pc7 = re.escape(self.pc(7))
                started = len([e for e in self.control.page_log("load") if re.fullmatch(web_app, e["url"])])
                opened = len([e for e in self.host.control.page_log("load") if re.fullmatch(pc7, e["url"])])
                self.start_script("idle")
                app = self.start_program()
                self.loads(self.control, web_app, count=started + 1)
                if not building:
                    self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
                    opened = len(self.loads(self.host.control, pc7, count=opened + 1))
                tickets = {e["ticket"] for e in self.control.page_log("load")}
                before = self.environments()
                if building:
                    self.bridge.ok(do="endBrowser", during="createView")
                    self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
                else:
                    self.bridge.control(do="endBrowser")
                self.app_log_has("a WebView2 process failed (kind 0): Recreate", timeout=30)
                self.loads(self.host.control, pc7, count=opened + 1)
                self.assertTrue(wait_for(lambda: [e for e in self.control.page_log("load")
                                                  if e["ticket"] not in tickets], 60),
                                "the main window came back without a new ticket")
                self.window("Stand-in web app")
                self.window("Stand-in: PC 7")
                self.assertEqual(self.environments(), before + 1, "not both windows in one new environment")
                self.assertNotIn("no window", self.app_log())
                self.assertNotIn("no PC window", self.app_log())
                self.assertEqual(self.end_as_a_person(app), 0)
                self.assertEqual(runtime_left(self.bridge.address, self.objects_file, self.reports_before,
                                              ended_by_itself=True), [])

    def test_closing_a_pc_window_still_being_set_up_before_one_opened_after_it(self):
        # WebView2 answers a controller creation whose window is destroyed first with E_ABORT from
        # inside DestroyWindow; the web view must be gone by then, so nobody hears it.
        self.addCleanup(self.bridge.ok, do="resetFaults")
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.bridge.ok(do="hangNext", what="controller")
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        [being_set_up] = wait_for(lambda: visible_named("Kestal"), 30) or [None]
        self.assertIsNotNone(being_set_up, "no window for PC 7")
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-8")
        self.window("Stand-in: PC 8")

        def controllers():
            return sum(c["call"] == "ICoreWebView2Environment::CreateCoreWebView2Controller" for c in self.bridge.calls())
        asked = controllers()
        close_window(being_set_up)
        self.assertTrue(wait_for(lambda: not visible_named("Kestal"), 60), "PC 7's window did not close")
        # What must not happen has no event to wait for: a try again would follow the abort at once,
        # so two seconds without one is none.
        time.sleep(2)
        self.assertEqual(controllers(), asked, "the closed window's web view heard its creation fail and tried again")
        self.assertNotIn("no PC window", self.app_log())
        self.window("Stand-in: PC 8")

    def test_after_a_runtime_update_the_rebuilt_window_loads_in_a_fresh_environment(self):
        # Once the old runtime's browser has exited its folder can go, and an old environment
        # makes no more web views: the window comes back only in a fresh environment.
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        before = self.environments()
        self.bridge.ok(do="runtimeUpdated")
        self.bridge.control(do="endBrowser")
        self.app_log_has("a WebView2 process failed (kind 0): Recreate")
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64, count=2)
        self.window("Stand-in web app")
        self.assertEqual(self.environments(), before + 1, "the rebuilt window was not made in a fresh environment")
        self.assertNotIn("no window", self.app_log())

    def test_only_the_windows_own_pages_may_read_the_clipboard(self):
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        view = self.main_view()
        third_party = f"https://{WEB_APP_HOST}/devices"
        self.bridge.control(do="evaluate", view=view, expression=(
            "(() => { const f = document.createElement('iframe'); f.allow = 'clipboard-read';"
            f" f.src = '{third_party}'; document.body.append(f); }})()"))

        def frame_loaded():
            reply = json.loads(self.bridge.control(do="evaluate", view=view, frame=third_party,
                                                   expression="document.readyState"))
            return reply.get("value") == "complete"
        self.assertTrue(wait_for(frame_loaded, 30), "the frame of another origin never loaded")
        # The runtime refuses with "Read permission denied." only when the program did not allow
        # the read; Chromium's own refusals (an unfocused frame) say otherwise.
        read = "(window.focus(), navigator.clipboard.readText().then(() => 'read', (e) => `${e.name}: ${e.message}`))"
        framed = json.loads(self.bridge.control(do="evaluate", view=view, frame=third_party, expression=read))
        own = json.loads(self.bridge.control(do="evaluate", view=view, expression=read))
        self.assertEqual(framed.get("value"), "NotAllowedError: Read permission denied.",
                         f"the program let a frame of another origin read the clipboard: {framed}")
        self.assertEqual(own.get("value"), "read", f"the window's own page could not read the clipboard: {own}")

    def test_a_busy_page_is_reloaded_once_and_gives_up_with_one_box(self):
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        self.window("Stand-in: PC 7")
        pc7 = re.escape(self.pc(7))
        self.loads(self.host.control, pc7)

        # Busy for ten seconds, reported about every three: one reload, carried out once it answers.
        # The ten seconds are what is tested: reports keep coming all that time.
        self.bridge.ok(do="processFailed", kind=2, view=self.pc_view(7))
        time.sleep(10)
        self.bridge.ok(do="responsive", view=self.pc_view(7))
        self.loads(self.host.control, pc7, count=2)
        # Longer than a report's period: a second reload would have come by now.
        time.sleep(4)
        self.assertEqual(len(self.loads(self.host.control, pc7)), 2, "reloaded more than once")
        self.assertEqual(self.app_log().count("a WebView2 process failed (kind 2)"), 1, self.app_log())
        self.assertFalse(visible_named(GIVE_UP_BOX))

        # Two crashes make three recoveries within the minute; busy again for ten seconds: one box.
        for count in (3, 4):
            self.bridge.ok(do="crashRenderer", view=self.pc_view(7))
            self.loads(self.host.control, pc7, count=count)
        self.bridge.ok(do="processFailed", kind=2, view=self.pc_view(7))
        self.assertTrue(wait_for(lambda: visible_named(GIVE_UP_BOX), 30), f"no box; the app log:\n{self.app_log()}")
        # Reports keep coming while the box is up, for ten seconds as above.
        time.sleep(10)
        self.bridge.ok(do="responsive", view=self.pc_view(7))
        [box] = visible_named(GIVE_UP_BOX)
        self.shot("busy-page-gave-up.png")
        self.press(box, "Return")
        # The reports that came while the box was up show no other: a second box would follow its
        # close at once, so five seconds without one is none.
        time.sleep(5)
        self.assertFalse(visible_named(GIVE_UP_BOX), "a second box after the first was closed")
        self.assertEqual(self.app_log().count("(kind 2): GiveUp"), 1, self.app_log())
        self.assertEqual(len(self.loads(self.host.control, pc7)), 4)

    def test_a_maximized_main_window_is_maximized_after_its_browser_ended(self):
        self.start_script("idle")
        # Stored maximized, over a restored place of 900 x 560.
        with open(os.path.join(self.data_dir, "main-window.txt"), "w") as place:
            place.write("300 150 900 560 1")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        main = self.window("Stand-in web app")
        self.assertTrue(maximized(main), "the main window did not open maximized")
        restored = geometry(main)
        tickets = {e["ticket"] for e in self.control.page_log("load")}
        self.bridge.control(do="endBrowser")
        self.app_log_has("a WebView2 process failed (kind 0): Recreate")
        self.assertTrue(wait_for(lambda: [e for e in self.control.page_log("load") if e["ticket"] not in tickets], 60),
                        "the main window was not built again")
        rebuilt = self.window("Stand-in web app")
        self.assertTrue(maximized(rebuilt), f"the main window came back un-maximized at {geometry(rebuilt)}")
        self.assertEqual(geometry(rebuilt), restored, "it would not restore to its place")
        self.shot("maximized-after-browser-end.png")

    def test_a_dark_window_shows_no_white_before_its_page(self):
        self.start_script("idle")
        # The page never comes, so nothing but the ground may ever show (the test prefix has no
        # AppsUseLightTheme value: the dark theme).
        self.control.fault("/", "silent")
        # Away from Wine's stand-alone tray at the screen's corner, which a picture would take in.
        with open(os.path.join(self.data_dir, "main-window.txt"), "w") as place:
            place.write("300 150 900 560 0")
        self.start_program()
        seen = []
        window = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and len(seen) < 25:
            if window is None:
                found = visible_named("Kestal")
                window = found[0] if found else None
                continue
            picture = subprocess.run(["import", "-window", window, "png:-"], capture_output=True).stdout
            if picture:
                seen.append(light_pixels(picture))
                last = picture
            # Pictures a tenth of a second apart, from the first sight of the window on.
            time.sleep(0.1)
        self.assertIsNotNone(window, "no main window")
        self.assertTrue(seen, "no picture of the window")
        self.assertEqual([n for n in seen if n], [], f"light pixels in {len(seen)} pictures from its first sight on")
        with open(os.path.join(SHOTS, "dark-window-before-its-page.png"), "wb") as out:
            out.write(last)
        self.assertEqual(set(colours(last)), {(11, 18, 32)}, "the window is not all the dark ground")

    def test_try_again_on_the_failure_page_starts_the_service(self):
        self.start_script(None)
        self.service.stop()
        self.start_program()
        self.assertTrue(wait_for(lambda: any(c["call"] == "ICoreWebView2::NavigateToString"
                                             and "Kestal didn't start" in c["args"].get("html", "")
                                             for c in self.bridge.calls()), 90), "the failure page never loaded")
        self.shot("failure-page.png")
        # Now there is a start script; "Try again" sends "retry", which runs it.
        self.start_script("stand-in")
        started = DeskControl(self.port, timeout=5)
        self.addCleanup(self.stop_started_service, started)
        self.bridge.ok(do="click", view=self.bridge.view(lambda url: url.startswith("data:")), selector="button")
        self.assertTrue(wait_for(self.port_answers, 60), "the start script started no service")
        [load] = self.loads(started, re.escape(self.base) + "#kestal-local=" + HEX64, timeout=60)
        self.window("Stand-in web app")
        self.shot("after-try-again.png")

    def test_win_and_alt_tab_reach_a_pc_page_that_asked_for_keys(self):
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        pc7 = self.window("Stand-in: PC 7")
        self.loads(self.host.control, re.escape(self.pc(7)))
        self.bridge.ok(do="click", view=self.pc_view(7), selector="#keys-on")
        self.assertTrue(wait_for(lambda: [e for e in self.host.control.page_log("post") if e["text"] == "keys:on"], 60),
                        "the page never sent keys:on")
        def keys_seen(count, timeout=60):
            wait_for(lambda: len(self.host.control.page_log("key")) >= count, timeout, step=0.3)
            return self.host.control.page_log("key")

        # Real X key events, as typed on a keyboard; the page gets them from the app's key script.
        # No window manager runs on the test display: the window is given the focus by hand, and
        # again should Wine not have made it the foreground window before the key came.
        for attempt in range(3):
            xdotool("windowfocus", "--sync", pc7)
            self.wake_window_thread(pc7, attempt)
            xdotool("key", "super")
            keys = keys_seen(2, timeout=8)
            if keys:
                break
        self.assertEqual([(k["type"], k["key"], k["code"], k["trusted"]) for k in keys[:2]],
                         [("keydown", "Meta", "MetaLeft", False), ("keyup", "Meta", "MetaLeft", False)],
                         f"the page's keys: {keys}; the app log:\n{self.app_log()}")
        self.host.control.clear_page_log()
        self.wake_window_thread(pc7, 3)
        xdotool("key", "alt+Tab")
        keys = keys_seen(1)
        tab_downs = [k for k in keys if k["type"] == "keydown" and k["key"] == "Tab"]
        self.assertTrue(tab_downs, f"Alt+Tab never reached the page: {keys}")
        self.assertEqual((tab_downs[0]["code"], tab_downs[0]["alt"], tab_downs[0]["trusted"]), ("Tab", True, False))
        self.shot("keys-in-pc-window.png")
        # The page gives the keys back, so that the window's close key closes it again.
        self.bridge.ok(do="click", view=self.pc_view(7), selector="#keys-off")
        self.assertTrue(wait_for(lambda: [e for e in self.host.control.page_log("post") if e["text"] == "keys:off"], 60),
                        "the page never sent keys:off")

    def test_typing_reaches_the_page_when_a_person_comes_back_to_its_window(self):
        self.start_script("idle")
        self.start_program()
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        main = self.window("Stand-in web app")
        # A PC window takes the keyboard, as another window does when a person switches away.
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        pc7 = self.window("Stand-in: PC 7")
        self.loads(self.host.control, re.escape(self.pc(7)))
        xdotool("windowfocus", "--sync", pc7)
        self.control.clear_page_log()

        def typed():
            return [k for k in self.control.page_log("key") if k["type"] == "keydown" and k["key"] == "ArrowDown"]
        # The person comes back to the main window: Windows hands it the focus with WM_SETFOCUS,
        # which Wine does not send here, so the probe does; the page must have the keys then,
        # without a click into it.
        for attempt in range(3):
            xdotool("windowfocus", "--sync", main)
            probe = subprocess.run([WINE_EXEC, FOCUS_PROBE, "Stand-in web app"], env=wine_env(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            self.assertEqual(probe.returncode, 0, "the probe found no main window to focus")
            self.wake_window_thread(main, attempt)
            xdotool("key", "Down")
            if wait_for(typed, 8):
                break
        self.assertTrue(typed(), f"the key never reached the page: {self.control.page_log('key')}")
        self.assertTrue(typed()[0]["trusted"], "typed on the keyboard, not sent by a script")

    def wake_window_thread(self, window, attempt):
        """Wine takes a thread that has asked for no message for five seconds for hung, and
        skips its low-level hook for the key that wakes it. A mouse move over the window, to a
        new spot each time, has the app's thread ask for a message just before the key comes."""
        xdotool("mousemove", "--window", window, str(40 + 10 * attempt), "40")
        # The move reaches the thread through Wine's X event reading, which nothing here can see.
        time.sleep(0.5)

    def asked_full_screen(self):
        return sum(c["call"] == "ICoreWebView2::get_ContainsFullScreenElement" for c in self.bridge.calls())

    def stop_started_service(self, control):
        try:
            control.stop()
        except OSError:
            pass  # it never started, or it ended already

    def port_answers(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def test_tray_commands_places_across_a_restart_and_figures(self):
        self.start_script("idle")
        # A stored place away from the tray icon, so the main window never lies over it.
        with open(os.path.join(self.data_dir, "main-window.txt"), "w") as place:
            place.write("300 150 900 560 0")
        app = self.start_program("--background")
        self.wait_for_icon()
        self.control.wait(count=3, timeout=60)  # the first poll: the app knows the service runs

        # "Open Kestal": the time to the window's first paint with the page.
        started = time.monotonic()
        self.choose("open")
        painted = None
        deadline = started + 60
        while painted is None and time.monotonic() < deadline:
            for window in visible_named("Kestal") + visible_named("Stand-in web app"):
                if unique_colours(window) > 32:
                    painted = time.monotonic() - started
        self.assertIsNotNone(painted, "the main window never showed the page")
        figure(f"Open Kestal to the main window's first paint with the page: {painted * 1000:.0f} ms "
               "(Wine, web view test runtime, headless chromium)")
        self.loads(self.control, re.escape(self.base) + "#kestal-local=" + HEX64)
        self.shot("open-kestal.png")

        # "Link a phone…" and "Check connection…" load their pages with a ticket.
        for entry, address, title in [("link", self.base + "?link=phone", "Stand-in: link a phone"),
                                      ("check", self.base + "desk/diagnose", "Stand-in: check connection")]:
            with self.subTest(entry):
                self.choose(entry)
                self.loads(self.control, re.escape(address) + "#kestal-local=" + HEX64)
                self.window(title)
                self.shot(f"tray-{entry}.png")

        # The main window and two PC windows: the program's private memory.
        main_view = self.main_view()
        self.bridge.ok(do="click", view=main_view, selector="#open-pc-7")
        self.bridge.ok(do="click", view=main_view, selector="#open-pc-8")
        self.window("Stand-in: PC 7")
        self.window("Stand-in: PC 8")
        self.loads(self.host.control, re.escape(self.pc(8)))
        memory = private_bytes(os.path.basename(self.temp))
        self.assertIsNotNone(memory, "no process of this kestal-app.exe")
        figure(f"kestal-app.exe with the main window and two PC windows: {memory / 2**20:.1f} MiB private "
               "(resident private pages of its Wine process; the browser's processes are apart)")

        # Places: moved windows are saved within a second or so and come back there after a restart.
        moved = self.move_and_wait_for_saves(self.window("Stand-in: check connection"), (140, 90),
                                             self.window("Stand-in: PC 7"), (420, 230))
        main_file = os.path.join(self.data_dir, "main-window.txt")
        pcs_file = os.path.join(self.data_dir, "pc-windows.txt")
        saved = (self.read(main_file), self.read(pcs_file))
        self.end_program(app)
        self.assertEqual((self.read(main_file), self.read(pcs_file)), saved)

        self.start_program()
        main = self.window("Stand-in web app")
        self.assertEqual(geometry(main), moved[0])
        self.bridge.ok(do="click", view=self.main_view(), selector="#open-pc-7")
        self.assertEqual(geometry(self.window("Stand-in: PC 7")), moved[1])
        self.shot("places-after-restart.png")

    def move_and_wait_for_saves(self, main, main_to, pc7, pc7_to):
        """Moves the main window and PC 7's window as a person would; their X geometry once the
        app saved both places."""
        main_file = os.path.join(self.data_dir, "main-window.txt")
        pcs_file = os.path.join(self.data_dir, "pc-windows.txt")
        before = (self.read(main_file), self.read(pcs_file))
        xdotool("windowmove", main, *map(str, main_to))
        xdotool("windowmove", pc7, *map(str, pc7_to))

        def saved():
            main_text, pcs_text = self.read(main_file), self.read(pcs_file)
            return (main_text and main_text != before[0] and pcs_text != before[1]
                    and re.search(r"^7 ", pcs_text, re.M))
        self.assertTrue(wait_for(saved, 30), f"places not saved: {self.read(main_file)!r} {self.read(pcs_file)!r}")
        return geometry(main), geometry(pc7)

    def read(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""


# The tests in groups of about the same length, which ctest runs side by side, each group under a
# Wine prefix and a display of its own; together they are every test above, each once.
GROUPS = {
    "main": ["test_main_window_pc_windows_full_screen_and_recovery",
             "test_a_maximized_main_window_is_maximized_after_its_browser_ended",
             "test_a_dark_window_shows_no_white_before_its_page",
             "test_after_a_runtime_update_the_rebuilt_window_loads_in_a_fresh_environment"],
    "tray": ["test_tray_commands_places_across_a_restart_and_figures",
             "test_try_again_on_the_failure_page_starts_the_service",
             "test_a_listener_on_ipv6_loopback_at_the_port_gets_nothing"],
    "setup": ["test_a_web_view_setup_that_never_completes_falls_back_within_the_limit",
              "test_a_web_view_that_fails_late_leaves_no_blank_window"],
    "failures": ["test_after_the_browser_failed_the_windows_come_back_in_one_new_environment",
                 "test_closing_a_pc_window_still_being_set_up_before_one_opened_after_it"],
    "busy": ["test_a_busy_page_is_reloaded_once_and_gives_up_with_one_box",
             "test_page_scripts_added_late_still_reach_the_first_page"],
    "input": ["test_only_the_windows_own_pages_may_read_the_clipboard",
              "test_win_and_alt_tab_reach_a_pc_page_that_asked_for_keys",
              "test_typing_reaches_the_page_when_a_person_comes_back_to_its_window"],
}


def ungrouped_tests():
    """Tests in no group or in more than one, which would run twice or never."""
    grouped = [name for names in GROUPS.values() for name in names]
    tests = [name for name in WindowsE2E.__dict__ if name.startswith("test_")]
    return sorted({name for name in tests if grouped.count(name) != 1} | (set(grouped) - set(tests)))


if __name__ == "__main__":
    if len(sys.argv) < 7 or sys.argv[6] not in GROUPS:
        sys.exit(__doc__)
    APP, LOADER, WEB_APP_HOST, LIMIT_APP, LIMIT_SECONDS, group = sys.argv[1:7]
    if ungrouped_tests():
        sys.exit(f"tests in no group or in several: {ungrouped_tests()}")
    SHOTS = os.path.join(SHOTS, group)
    FIGURES = os.path.join(SHOTS, "figures.txt")
    # Built beside the program with the short setup limit.
    FOCUS_PROBE = os.path.join(os.path.dirname(LIMIT_APP), "kestal_focus_probe.exe")
    ANSWER_PROBE = os.path.join(os.path.dirname(LIMIT_APP), "kestal_window_answer_probe.exe")
    LIMIT_SECONDS = int(LIMIT_SECONDS)
    if os.path.exists(FIGURES):
        os.remove(FIGURES)
    tests = sys.argv[7:] or [f"WindowsE2E.{name}" for name in GROUPS[group]]
    unittest.main(argv=sys.argv[:1] + tests, verbosity=2)
