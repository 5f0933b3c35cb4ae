"""The tray icon and its menu of kestal-app.exe under Wine, driven with xdotool on the display the
tests run on, and the X windows the program shows there; screenshots go to build/test-artifacts.
"""

import ctypes
import os
import subprocess

from wine_app import ARTIFACTS, wait_for

# Wine's menus: 3 pixels of border, 17 per item, 9 for the separator.
MENU_ORDER = ["open", "link", "check", "update", "status", "disconnect", "start", None, "quit"]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def height_of(window):
    """The window's height, or 0 for a window gone meanwhile."""
    try:
        return geometry(window)[3]
    except KeyError:
        return 0


def viewable(window):
    """Whether the window is on the screen; False for one destroyed meanwhile."""
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True)
    return out.returncode == 0 and "Map State: IsViewable" in out.stdout


def pointer_window():
    """The top-level window under the pointer."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line).get("WINDOW")


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


def visible_named(name):
    return [w for w in xdotool("search", "--onlyvisible", "--name", name) if window_name(w) == name]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_window(window):
    """What a window manager's close button does: WM_DELETE_WINDOW to the X window, which Wine
    turns into the window's close command."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
    if not display:
        return
    event = _ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), False, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name)], check=False)


class TrayMenu:
    """For a WineAppTest whose program shows its tray icon: self.tray once wait_for_icon found it."""

    def wait_for_icon(self):
        tray = wait_for(lambda: visible_named("Wine System Tray"), 60)
        self.assertTrue(tray, "no tray icon appeared")
        self.tray = tray[0]

    def balloons(self):
        """Visible notices: Wine's notification area shows each as a nameless window of its own."""
        return [w for w in xdotool("search", "--onlyvisible", "--class", "explorer")
                if w != self.tray and not window_name(w)]

    def open_menu(self):
        # A notice lies over the icon and the menu until Wine takes it away.
        self.assertTrue(wait_for(lambda: not self.balloons(), 40), "the notice stayed")
        x, y, _, _ = geometry(self.tray)
        before = set(xdotool("search", "--onlyvisible", "--name", ""))
        # Without a window manager the program's windows may lie over the icon, one just closed
        # among them until it is gone, and a click there would be theirs.
        xdotool("mousemove", str(x + 10), str(y + 10))
        if not wait_for(lambda: pointer_window() == self.tray, 30):
            covering = pointer_window()
            self.fail(f"the tray icon stayed under window {covering} ({window_name(covering)!r})")
        # The right button opens the menu without opening the main window.
        xdotool("click", "3")
        # The icon's tooltip may come up beside it; the menu, with all its entries, is the tall one.
        menus = wait_for(lambda: [w for w in xdotool("search", "--onlyvisible", "--name", "")
                                  if w not in before and height_of(w) > 100], 30)
        self.assertTrue(menus, "the menu did not open")
        return menus[0]

    def close_menu(self, menu):
        # Until the menu has gone, a new one may be the same window, and the next open would
        # take another new window (the icon's tooltip, say) for it.
        xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: menu not in xdotool("search", "--onlyvisible", "--name", ""), 30),
                        "the menu stayed open after Escape")

    def choose(self, entry):
        menu = self.open_menu()
        x, y, width, _ = geometry(menu)
        index = MENU_ORDER.index(entry)
        offset = 3 + 17 * min(index, 7) + (9 if index > 7 else 0) + 8
        xdotool("mousemove", str(x + width // 3), str(y + offset), "click", "1")

    def press(self, window, *keys):
        # Without a window manager nothing gives a new window the keyboard; give it by hand.
        xdotool("windowfocus", window)
        xdotool("key", "--window", window, *keys)
