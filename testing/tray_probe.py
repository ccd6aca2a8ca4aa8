#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The notification area as an X client sees it, on $DISPLAY.

A tray is present while the selection _NET_SYSTEM_TRAY_S<screen> has an
owner. Imported: tray_owner() and ancestors(), for tests that check where an
icon's window sits, and what the tray tests share to find, place and press
an icon's window (xdotool, xwininfo) and to read a desktop entry's command.
Run as `tray_probe.py wait SECONDS`: prints the owner's window id once there
is one and exits 0, or exits 1 after SECONDS."""
import ctypes
import shlex
import subprocess
import sys
import time

# Seconds any one X tool may take before the test fails.
TOOL_DEADLINE = 20

_x = ctypes.CDLL("libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultScreen.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XGetSelectionOwner.restype = ctypes.c_ulong
_x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                          ctypes.POINTER(ctypes.c_uint)]
_x.XFree.argtypes = [ctypes.c_void_p]


class _Display:
    def __enter__(self):
        self.handle = _x.XOpenDisplay(None)
        if not self.handle:
            raise OSError("cannot open the X display")
        return self.handle

    def __exit__(self, *exc):
        _x.XCloseDisplay(self.handle)


def tray_owner(screen=None):
    """The window owning the tray selection of the screen (default: the
    display's default screen), or 0 when there is no tray."""
    with _Display() as display:
        if screen is None:
            screen = _x.XDefaultScreen(display)
        atom = _x.XInternAtom(display, f"_NET_SYSTEM_TRAY_S{screen}".encode(), 0)
        return _x.XGetSelectionOwner(display, atom)


def ancestors(window):
    """The window's parents, nearest first, up to and without the root."""
    chain = []
    with _Display() as display:
        while True:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.c_void_p(), ctypes.c_uint()
            if not _x.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
                raise OSError(f"no window 0x{window:x}")
            if children:
                _x.XFree(children)
            if parent.value in (0, root.value):
                return chain
            chain.append(parent.value)
            window = parent.value


def xdotool(*args):
    """xdotool's output; a failing command fails the test."""
    return subprocess.run(["xdotool", *(str(a) for a in args)], check=True, capture_output=True, text=True,
                          timeout=TOOL_DEADLINE).stdout


def windows_named(title):
    """The ids of the windows titled exactly `title`, none when there is none."""
    done = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True,
                          timeout=TOOL_DEADLINE)
    return done.stdout.split()


def geometry(window):
    """(x, y, width, height) on the screen."""
    out = subprocess.run(["xwininfo", "-id", str(window)], check=True, capture_output=True, text=True,
                         timeout=TOOL_DEADLINE).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                              "Height"))


def placed(window):
    """Whether the window has its place on the screen: an icon's window may
    have a size before the tray takes it, but no place."""
    x, y, w, _ = geometry(window)
    return x >= 0 and y >= 0 and w > 1


def press(window, button, repeat=1):
    """The button pressed `repeat` times in the middle of the window."""
    x, y, w, h = geometry(window)
    xdotool("mousemove", x + w // 2, y + h // 2)
    time.sleep(0.2)
    xdotool("click", "--repeat", repeat, "--delay", 80, button)


def holder_pid(window):
    """The process id (text) of the top-level window holding the window, as
    the tray's owner's window holds an embedded icon; none for a top-level
    window."""
    parents = ancestors(int(window))
    return xdotool("getwindowpid", parents[-1]).strip() if parents else None


def desktop_exec(path):
    """The command line of the desktop entry at path: the Exec key of its
    [Desktop Entry] group, split as the shell splits it."""
    group = None
    with open(path) as file:
        for line in file:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and line.startswith("Exec="):
                return shlex.split(line[len("Exec="):])
    raise ValueError(f"{path}: no Exec key in [Desktop Entry]")


def main(argv):
    if len(argv) != 3 or argv[1] != "wait":
        print("usage: tray_probe.py wait SECONDS", file=sys.stderr)
        return 2
    deadline = time.monotonic() + float(argv[2])
    while True:
        owner = tray_owner()
        if owner:
            print(f"0x{owner:x}")
            return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.05)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
