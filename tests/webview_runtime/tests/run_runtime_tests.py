#!/usr/bin/env python3
"""Runs the web view test runtime's Win32 tests under Wine with what they need around them:
the bridge to Debian's chromium, and a small local web server whose pages the tests load and
which remembers every path it was asked for (GET /__requests lists them).

usage: run_runtime_tests.py TEST_EXE [gtest arguments...]"""
import http.server
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
PAGES = os.path.join(HERE, "pages")
BRIDGE = os.path.join(HERE, "..", "bridge", "bridge.js")
ARTIFACTS = os.path.join(ROOT, "build", "test-artifacts")


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), PageHandler)
        self.requests = []
        self.lock = threading.Lock()


class PageHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=PAGES, **kwargs)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__requests":
            with self.server.lock:
                body = "\n".join(self.server.requests).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            return
        with self.server.lock:
            self.server.requests.append(url.path)
        if url.path == "/status":
            # An answer with the given status and a page of its own, as servers send with errors.
            code = int(urllib.parse.parse_qs(url.query).get("code", ["500"])[0])
            body = f"<title>Status {code}</title><p>Status {code}</p>".encode()
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if url.path == "/slow":
            # The second page after a second, so a navigation stays uncommitted that long.
            time.sleep(1)
            self.path = "/second.html"
            super().do_GET()
            return
        if url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query).get("to", ["/title.html"])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def chromium_version():
    out = subprocess.run([os.environ.get("KESTAL_CHROMIUM", "/usr/bin/chromium"), "--version"],
                         capture_output=True, text=True, check=False).stdout
    found = re.search(r"(\d+\.\d+\.\d+\.\d+)", out)
    return found.group(1) if found else ""


def start_bridge(folder, env=None):
    port_file = os.path.join(folder, "bridge-address")
    bridge = subprocess.Popen(["node", BRIDGE, "--port-file", port_file], stdout=subprocess.DEVNULL, env=env)
    for _ in range(300):
        if os.path.exists(port_file):
            with open(port_file) as f:
                address = f.read()
            if address.endswith("\n"):
                return bridge, address.strip()
        if bridge.poll() is not None:
            break
        time.sleep(0.1)
    bridge.kill()
    sys.exit("the bridge did not start")


def stop_bridge(bridge):
    """Asks the bridge to close its browsers and end; kills it when it does not."""
    bridge.send_signal(signal.SIGTERM)
    try:
        bridge.wait(timeout=20)
    except subprocess.TimeoutExpired:
        bridge.kill()


def bridge_control(address, **request):
    """One control request to the bridge at address; its answer's text."""
    host, port = address.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=60) as conn:
        conn.sendall((json.dumps({"op": "control", **request}) + "\n").encode("utf-8"))
        return conn.makefile("r", encoding="utf-8").read()


def bridge_calls(address):
    return [json.loads(line) for line in bridge_control(address, do="calls").splitlines() if line.strip()]


def objects_file_env(path):
    """The environment variable that has the runtime's DLL append its object counts to the
    Linux file at path (Wine's drive Z: is the Linux root)."""
    return {"KESTAL_WEBVIEW_OBJECTS_FILE": "Z:" + os.path.abspath(path).replace("/", "\\")}


def object_reports(path):
    """The counts the runtime's DLL appended to path, one for each time a process's first runtime
    object came, its last went, or one was released past zero."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as reports:
        return [json.loads(line) for line in reports if line.endswith("\n")]


def runtime_left(address, objects_file, since, ended_by_itself, timeout=20):
    """What the programs that ran since report number `since` in objects_file left behind once
    they ended: bridge pages still open, Releases past zero, and, for a program that ended by
    itself, runtime objects still alive at its end. Empty when they left nothing."""
    def last_reports():
        last = {}
        for report in object_reports(objects_file)[since:]:
            last[report["pid"]] = report
        return last

    def pages():
        return json.loads(bridge_control(address, do="views"))

    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and (pages() or (ended_by_itself and any(
            r["alive"] for r in last_reports().values()))):
        time.sleep(0.3)
    left = [f"a bridge page is left: {page}" for page in pages()]
    for pid, report in last_reports().items():
        if report["overReleased"]:
            left.append(f"process {pid} released runtime objects past zero {report['overReleased']} times")
        if ended_by_itself and report["alive"]:
            left.append(f"process {pid} ended with {report['alive']} runtime objects alive")
    return left


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    os.makedirs(ARTIFACTS, exist_ok=True)
    pages = PageServer()
    threading.Thread(target=pages.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as folder:
        bridge, address = start_bridge(folder)
        env = dict(os.environ,
                   KESTAL_WEBVIEW_BRIDGE=address,
                   KESTAL_TEST_PAGES=f"http://127.0.0.1:{pages.server_address[1]}",
                   KESTAL_TEST_ARTIFACTS=ARTIFACTS,
                   KESTAL_CHROMIUM_VERSION=chromium_version())
        try:
            code = subprocess.run([os.path.join(ROOT, "tools", "wine-exec"), *sys.argv[1:]], env=env,
                                  check=False).returncode
        finally:
            stop_bridge(bridge)
            pages.shutdown()
    sys.exit(code)


if __name__ == "__main__":
    main()
