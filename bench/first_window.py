#!/usr/bin/env python3
"""The first window after "Open Kestal" under Wine: the benchmark-only build of the program and a
plain WebView2 yardstick, both on the web view test runtime (its pages in Debian's chromium),
showing the stand-in web app from the stand-in local service. Sets up the Wine prefix's Kestal
folder, the service and the bridge, then lets kestal_bench_first_window.exe time both programs.

  first_window.py ROUNDS
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "webview_runtime", "tests"))
from wine_app import WINE_EXEC, new_key, prefix_appdata, wine_env  # noqa: E402
from desk_service_client import DeskServiceProcess  # noqa: E402
from run_runtime_tests import bridge_calls, start_bridge, stop_bridge  # noqa: E402

WINDOWS = os.path.join(ROOT, "build", "windows")
BENCH = os.path.join(WINDOWS, "bench", "win")
LOADER = os.path.join(WINDOWS, "tests", "webview_runtime", "WebView2Loader.dll")


def beside_loader(folder, program, name):
    """A copy of the program in a folder of its own with the test runtime's loader beside it: both
    programs load the loader from their own folder only."""
    os.makedirs(folder)
    shutil.copy(program, os.path.join(folder, name))
    shutil.copy(LOADER, os.path.join(folder, "WebView2Loader.dll"))
    return "Z:" + os.path.join(folder, name)


# The steps each program takes once it asked for its environment, from the runtime's record of
# the calls it made: where the programs' times part.
STEPS = (("controller asked for", "ICoreWebView2Environment::CreateCoreWebView2Controller"),
         ("controller made", "ICoreWebView2Controller::get_CoreWebView2"),
         ("page asked for", "ICoreWebView2::Navigate"))


def print_steps(calls):
    runs = {}
    for call in calls:
        if call["call"] == "CreateCoreWebView2EnvironmentWithOptions":
            program = "yardstick" if "kestal-webview-yardstick" in call["args"].get("userDataFolder", "") else "kestal-app"
            runs[call["env"]] = {"program": program, "start": call["at"], "steps": {}}
        elif call["env"] in runs:
            steps = runs[call["env"]]["steps"]
            for name, method in STEPS:
                if call["call"] == method and name not in steps:
                    steps[name] = call["at"] - runs[call["env"]]["start"]
    for program in ("kestal-app", "yardstick"):
        # The first run of each started its browser and is not timed.
        timed = [run["steps"] for run in runs.values() if run["program"] == program][1:]
        figures = []
        for name, _ in STEPS:
            values = [steps[name] for steps in timed if name in steps]
            if values:
                figures.append(f"{name} +{statistics.median(values):.0f} ms")
        print(f"after asking for its environment, {program}: {', '.join(figures)} (median of {len(timed)})")


def main():
    rounds = sys.argv[1] if len(sys.argv) > 1 else "9"
    data_dir = os.path.join(prefix_appdata(), "Kestal")
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(os.path.join(data_dir, "logs"))
    os.makedirs(os.path.join(data_dir, "state"))
    key_file = os.path.join(data_dir, "state", "local-key")
    with open(key_file, "w") as f:
        f.write(new_key() + "\n")
    work = tempfile.mkdtemp(prefix="kestal-first-window-")
    service = DeskServiceProcess(key_file).start()
    bridge = None
    try:
        with open(os.path.join(data_dir, "kestal.toml"), "w") as toml:
            toml.write(f'[server]\nbind = "127.0.0.1:{service.port}"\n')
        bridge, address = start_bridge(work)
        app = beside_loader(os.path.join(work, "app"), os.path.join(BENCH, "kestal-app-bench.exe"), "kestal-app.exe")
        yardstick = beside_loader(os.path.join(work, "yardstick"), os.path.join(BENCH, "kestal_webview_yardstick.exe"),
                                  "kestal_webview_yardstick.exe")
        env = wine_env()
        env["KESTAL_WEBVIEW_BRIDGE"] = address
        done = subprocess.run([WINE_EXEC, os.path.join(BENCH, "kestal_bench_first_window.exe"), rounds, app, yardstick,
                               f"http://localhost:{service.port}/"], env=env, stdin=subprocess.DEVNULL, check=False)
        if done.returncode == 0:
            print_steps(bridge_calls(address))
        return done.returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)
        if bridge:
            stop_bridge(bridge)
        service.stop()
        shutil.rmtree(data_dir, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
