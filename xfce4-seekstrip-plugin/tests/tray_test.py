#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed plugin started by hand beside a notification area.

InXfcePanel runs under testing/with-xvfb, with-atspi and with-xfce-panel:
the system's Xfce panel with its notification area. The icon's window (a
plug in the tray's socket) is not on the accessibility bus, so xdotool finds
it by its title and presses it where it is on the screen; AT-SPI reads the
search window and the menu. NoTray runs without a panel, AtLogin (alone on
its screen) starts one together with the plugin. Arguments: the installed
program, the group."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as at  # noqa: E402
import processes  # noqa: E402
import tray_probe  # noqa: E402
from tray_probe import desktop_exec, geometry, windows_named, xdotool  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = sys.argv.pop(1)
TITLE = "Seekstrip"  # the icon's window
PANEL_TITLE = "Seekstrip panel"
DEADLINE = 20
SETTLE = 0.5
KEYS = ["max_search_results", "grow_corner", "decorated", "coord_x", "coord_y", "min_char_for_search"] + [
    "section_enabled_%d" % i for i in range(6)]
EMPTY_LAYOUT = ["MUSIC", " ", "VIDEOS", " ", "PICTURES", " ", "APPLICATIONS", " ", "FILES", " ",
                "FOLDERS", " ", "more..."]


def shown_search_windows():
    """The mapped top-level windows named as the program that are no menu
    and have a class: the untitled search window."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True,
                          timeout=DEADLINE).stdout
    shown = []
    for line in tree.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2 and parts[1].startswith('"xfce4-seekstrip-plugin": '):
            state = subprocess.run(["xwininfo", "-id", parts[0]], capture_output=True, text=True,
                                   timeout=DEADLINE).stdout
            props = subprocess.run(["xprop", "-id", parts[0], "WM_CLASS", "_NET_WM_WINDOW_TYPE"],
                                   capture_output=True, text=True, timeout=DEADLINE).stdout
            if ("Map State: IsViewable" in state and "WM_CLASS(STRING)" in props
                    and "_NET_WM_WINDOW_TYPE_POPUP_MENU" not in props):
                shown.append(parts[0])
    return shown


def menu_entries(menu):
    return [at.name(item) for item in at.find_all(menu, pyatspi.ROLE_MENU_ITEM)]


def read_rc(path):
    with open(path) as rc:
        return [tuple(line.strip().split("=", 1)) for line in rc if "=" in line and not line.startswith("#")]


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="seekstrip-tray.")
        self.addCleanup(shutil.rmtree, self.dir)
        self.config = os.path.join(self.dir, "config")
        self.rc = os.path.join(self.config, "xfce4", "panel", "seekstrip-0.rc")
        os.makedirs(os.path.join(self.dir, "home"))
        # A critical inside the toolkit ends the plugin, and the test notices.
        debug = ",".join(filter(None, [os.environ.get("G_DEBUG"), "fatal-criticals"]))
        self.env = dict(os.environ, HOME=os.path.join(self.dir, "home"), XDG_CONFIG_HOME=self.config,
                        XDG_CONFIG_DIRS=os.path.join(self.dir, "system-config"),
                        G_DEBUG=debug)
        self.process = None
        # Away from the tray: an icon under the pointer is drawn again when
        # the pointer comes or goes, which would hide a picture never drawn.
        xdotool("mousemove", 1279, 1023)

    def start(self, *args):
        self.process = subprocess.Popen([PROGRAM] + list(args), env=self.env)
        self.addCleanup(processes.stop, self.process, DEADLINE)
        return self.process

    def write_rc(self, text):
        os.makedirs(os.path.dirname(self.rc), exist_ok=True)
        with open(self.rc, "w") as rc:
            rc.write(text)

    def application(self):
        for app in at.children(pyatspi.Registry.getDesktop(0)):
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:  # an application that left meanwhile
                continue
        return None

    def in_tray(self, accessible=True):
        """The icon's window once the tray has given it its place."""
        if accessible:
            self.app = at.wait_for(self.application, what="the plugin on the accessibility bus")
        self.icon = at.wait_for(lambda: (windows_named(TITLE) or [None])[0], what="the icon's window")
        at.wait_for(lambda: tray_probe.placed(self.icon), what="the icon placed")
        time.sleep(SETTLE)
        return self.icon

    def press_icon(self, button):
        tray_probe.press(self.icon, button)

    def shown_menu(self):
        def look():
            for window in at.children(self.app):
                if window.getState().contains(pyatspi.STATE_SHOWING) and at.find_all(window,
                                                                                    pyatspi.ROLE_MENU_ITEM):
                    return window
            return None
        return at.wait_for(look, what="the menu")

    def search_rows(self):
        def look():
            for window in at.children(self.app):
                if at.role(window) == pyatspi.ROLE_FRAME and window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
            return None
        table = at.table_of(at.wait_for(look, what="the search window's frame"))
        return [row[-1] for row in at.table_rows(table)]

    def picture_size(self):
        """The drawn part of the icon as the screen shows it, in the panel."""
        shot = os.path.join(self.dir, "icon.png")
        x, y, w, h = geometry(self.icon)
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", shot], check=True,
                       timeout=DEADLINE)
        out = subprocess.run(["convert", shot, "-trim", "-format", "%w %h", "info:"], capture_output=True,
                             text=True, check=True, timeout=DEADLINE).stdout
        return tuple(int(n) for n in out.split())

    def assert_picture_drawn(self):
        """The picture (size - 5) pixels square, as on the button in a panel,
        once the tray has drawn it (a busy machine may take a moment; a
        picture that is never drawn stays empty)."""
        deadline = time.monotonic() + DEADLINE / 4
        while True:
            width = geometry(self.icon)[2]
            drawn = self.picture_size()
            if abs(min(drawn) - (width - 5)) <= 2 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertLessEqual(abs(min(drawn) - (width - 5)), 2, f"{drawn} drawn on a {width}-pixel icon")
        self.assertLessEqual(max(drawn), width - 5)

    def embedded_in(self, panel_pid):
        holder = tray_probe.holder_pid(self.icon)
        self.assertIsNotNone(holder, "the icon's window is a top-level window")
        self.assertEqual(holder, str(panel_pid), "the icon is not inside the panel's window")


class InXfcePanel(TrayTest):
    def panel_bus(self):
        return dict(os.environ, DBUS_SESSION_BUS_ADDRESS=os.environ["WITH_XFCE_PANEL_BUS"])

    def test_icon_embeds_in_the_panel_and_follows_the_tray_size(self):
        # Off the accessibility bus, which slows the start down enough to
        # hide a first picture that is never drawn.
        self.env.update(NO_AT_BRIDGE="1", GTK_MODULES="")
        self.start()
        self.in_tray(accessible=False)
        self.embedded_in(os.environ["WITH_XFCE_PANEL_PID"])
        self.assertEqual(windows_named(PANEL_TITLE), [], "a panel-like window beside the tray icon")
        _, _, w, h = geometry(self.icon)
        self.assertEqual(w, h)
        # As the button in a panel: the picture (size - 5) pixels square,
        # drawn at once and anew for each size, not the first one left in a corner.
        self.assert_picture_drawn()
        for size in (44, 16):
            with self.subTest(size=size):
                subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", "48"],
                               env=self.panel_bus(), check=True, timeout=DEADLINE)
                subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/plugins/plugin-1/icon-size",
                                "-n", "-t", "int", "-s", str(size)], env=self.panel_bus(), check=True,
                               timeout=DEADLINE)
                at.wait_for(lambda: geometry(self.icon)[2] == size, what=f"a {size}-pixel icon")
                time.sleep(SETTLE)
                self.assert_picture_drawn()

    def test_left_click_shows_and_hides_the_search_window_by_the_settings(self):
        # The bottom-right corner kept at the remembered point, as from the panel.
        self.write_rc("grow_corner=2\ncoord_x=900\ncoord_y=700\n")
        self.start()
        self.in_tray()
        for _ in range(2):
            self.press_icon(1)
            window = at.wait_for(lambda: (shown_search_windows() or [None])[0], what="the search window")
            at.wait_for(lambda: (lambda g: (g[0] + g[2], g[1] + g[3]))(geometry(window)) == (900, 700),
                        what="the window's bottom-right corner at (900, 700)")
            self.assertEqual(self.search_rows(), EMPTY_LAYOUT)
            time.sleep(SETTLE)
            self.press_icon(1)
            at.wait_for(lambda: not shown_search_windows(), what="the search window hidden")
            time.sleep(SETTLE)
        # Escape in the window hides it too, and the icon shows it again.
        self.press_icon(1)
        window = at.wait_for(lambda: (shown_search_windows() or [None])[0], what="the search window")
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "Escape")
        at.wait_for(lambda: not shown_search_windows(), what="Escape to hide the window")

    def test_right_click_gives_the_menu_and_quit_saves_and_ends_with_0(self):
        self.write_rc("max_search_results=7\n")
        self.start()
        self.in_tray()
        self.press_icon(3)
        menu = self.shown_menu()
        self.assertEqual(menu_entries(menu), ["Properties", "About", "Quit"])
        self.assertEqual(shown_search_windows(), [], "the right button showed the search window")
        # Below the icon on a panel at the top, its left edge at the icon's.
        ix, iy, iw, ih = geometry(self.icon)
        extents = menu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreaterEqual(extents.y, iy + ih - 1)
        self.assertLess(abs(extents.x - ix), 20)
        at.choose_menu_item(menu, "Properties")
        dialog = at.find_frame("Properties")
        # A real click: a dialog destroyed inside an accessible action's
        # handler takes the toolkit's accessibility code down with it.
        close = at.find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close").queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", close.x + close.width // 2, close.y + close.height // 2)
        time.sleep(0.2)
        xdotool("click", 1)
        at.frame_gone("Properties")
        time.sleep(SETTLE)

        self.press_icon(3)
        at.choose_menu_item(self.shown_menu(), "Quit")
        self.assertEqual(self.process.wait(DEADLINE), 0)
        self.assertEqual(windows_named(TITLE), [], "the icon outlived the plugin")
        # All twelve keys, as Remove writes them: what the file held, the rest defaults.
        self.assertEqual(read_rc(self.rc), [
            ("max_search_results", "7"), ("grow_corner", "1"), ("decorated", "1"), ("coord_x", "640"),
            ("coord_y", "512"), ("min_char_for_search", "2")] + [(key, "1") for key in KEYS[6:]])

    def test_menu_and_autostart_entries_start_it_in_the_tray(self):
        stage = os.environ["SUITE_STAGE"]
        for entry in ("share/applications/xfce4-seekstrip-plugin.desktop",
                      "share/xfce4-seekstrip-plugin/autostart/xfce4-seekstrip-plugin.desktop"):
            with self.subTest(entry=entry):
                argv = desktop_exec(os.path.join(stage, entry))
                self.assertEqual(argv[0], PROGRAM)
                self.start(*argv[1:])
                self.in_tray()
                self.embedded_in(os.environ["WITH_XFCE_PANEL_PID"])
                processes.stop(self.process, DEADLINE)
                at.wait_for(lambda: not windows_named(TITLE), what="the icon gone")

    def test_forms_asked_for(self):
        self.start("--window")
        at.find_frame(PANEL_TITLE)
        self.assertEqual(windows_named(TITLE), [], "--window put an icon into the tray")
        processes.stop(self.process, DEADLINE)

        done = subprocess.run([PROGRAM, "--tray", "--window"], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.endswith("xfce4-seekstrip-plugin: --tray and --window exclude each other\n"),
                        done.stderr)


class NoTray(TrayTest):
    def test_without_a_tray_the_panel_like_window(self):
        self.assertEqual(tray_probe.tray_owner(), 0)
        self.start()
        panel = at.find_frame(PANEL_TITLE)
        self.app = panel.getApplication()
        self.assertEqual(windows_named(TITLE), [])
        panel_id = at.wait_for(lambda: (windows_named(PANEL_TITLE) or [None])[0], what="the panel window")
        xdotool("mousemove", "--window", panel_id, 8, 8)
        time.sleep(0.2)
        xdotool("click", 3)
        self.assertEqual(menu_entries(self.shown_menu()), ["Properties", "About", "Remove"])

    def test_asked_for_the_tray_it_goes_there_once_one_comes_up(self):
        self.start("--tray")
        self.app = at.wait_for(self.application, what="the plugin on the accessibility bus")
        time.sleep(SETTLE)
        self.assertEqual(windows_named(PANEL_TITLE), [], "--tray showed the panel-like window")
        self.assertIsNone(self.process.poll())
        # A session's panel coming up after the plugin.
        panel = subprocess.Popen([os.path.join(os.environ["SUITE_TESTING"], "with-xfce-panel"), "sh", "-c",
                                  'echo "$WITH_XFCE_PANEL_PID"; exec sleep 600'],
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(processes.stop, panel, DEADLINE)
        panel_pid = panel.stdout.readline().strip()
        self.assertTrue(panel_pid, "the Xfce panel did not start")
        self.in_tray()
        self.embedded_in(panel_pid)
        self.press_icon(1)
        at.wait_for(lambda: shown_search_windows(), what="the search window")


class AtLogin(TrayTest):
    """First thing on a fresh screen, the panel not up yet."""

    def test_started_with_the_panel_its_picture_is_drawn(self):
        # The autostart entry's command, started the moment the panel's tray
        # is up, as at login: the tray gives it several sizes while it lays
        # itself out.
        argv = desktop_exec(os.path.join(os.environ["SUITE_STAGE"], "share/xfce4-seekstrip-plugin/autostart/"
                                         "xfce4-seekstrip-plugin.desktop"))
        # Started about as fast as a release build starts, so that it meets
        # the tray while that lays itself out: the sanitizer's slow stack
        # walks at each allocation off, its leak check off (it needs them).
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=0", NO_AT_BRIDGE="1", GTK_MODULES="")
        session = subprocess.Popen([os.path.join(os.environ["SUITE_TESTING"], "with-xfce-panel")] + argv,
                                   env=env)
        self.addCleanup(processes.stop, session, DEADLINE)
        self.in_tray(accessible=False)
        self.assert_picture_drawn()


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
