#!/usr/bin/env python3
"""Waits until the main window of ./dev run shows the web app served by the local service, asking
the web view test runtime's bridge what each web view shows, and prints what it shows.

  wait-for-web-app.py BRIDGE-ADDRESS SECONDS

Exits 0 once a web view shows a page of http://localhost:{port}/, 1 when SECONDS passed first.
"""
import json
import re
import socket
import sys
import time

WEB_APP = re.compile(r"^http://localhost:\d+/")


def views(address):
    host, port = address.rsplit(":", 1)
    try:
        with socket.create_connection((host, int(port)), timeout=10) as conn:
            conn.sendall(b'{"op": "control", "do": "views"}\n')
            return json.loads(conn.makefile("r", encoding="utf-8").read() or "[]")
    except (OSError, ValueError):
        return []


def described(view):
    # The fragment carries the one-time ticket, which is nobody's business here.
    address = view["url"].split("#", 1)[0]
    name = view.get("heading") or view.get("title") or "an empty page"
    if WEB_APP.match(address):
        where = "the web app at " + address
    elif address.startswith("data:") or address == "about:blank":
        where = "a page of the app's own"
    else:
        where = address
    return f'"{name}" ({where})'


def main():
    address, seconds = sys.argv[1], float(sys.argv[2])
    started = time.monotonic()
    shown = []
    while time.monotonic() - started < seconds:
        shown = views(address)
        if any(WEB_APP.match(v["url"]) for v in shown):
            # The page is there; its picture reaches the window with the next screencast frame.
            time.sleep(2)
            shown = views(address)
            print(f"after {time.monotonic() - started:.0f} s the main window shows "
                  + ", ".join(described(v) for v in shown))
            return 0
        time.sleep(0.5)
    what = ", ".join(described(v) for v in shown) if shown else "no web view at all"
    print(f"after {seconds:.0f} s the web app has not shown; the windows show {what}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
