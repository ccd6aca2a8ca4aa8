#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed applet in a notification area, as a user runs it.

InXfcePanel runs under testing/with-xvfb, with-atspi and with-xfce-panel:
the system's Xfce panel with its notification area. The icon's window (a
plug in the tray's socket) is not on the accessibility bus, so xdotool finds
it by its title and presses it where it is on the screen; AT-SPI reads the
menus. NoTray runs without a panel, AtLogin (alone on its screen) starts one
together with the applet."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_tree as at  # noqa: E402
import processes  # noqa: E402
import tray_probe  # noqa: E402
from tray_probe import desktop_exec, geometry, windows_named  # noqa: E402
import pyatspi  # noqa: E402
from test_applet import APPLET, DEADLINE, SETTLE, AppletTest, click_at  # noqa: E402

TITLE = "Deskhop Applet"


class TrayTest(AppletTest):
    def start_in_tray(self, *args, started=False):
        if not started:
            self.start(*args, title=None)
        self.app = at.wait_for(self.application, what="the applet on the accessibility bus")
        self.icon_window = at.wait_for(lambda: (windows_named(TITLE) or [None])[0], DEADLINE,
                                       what="the icon's window")
        at.wait_for(lambda: tray_probe.placed(self.icon_window), what="the icon placed")
        return self.process

    def press_icon(self, button, repeat=1):
        tray_probe.press(self.icon_window, button, repeat)

    def picture_size(self, window=None):
        shot = os.path.join(self.dir, "icon.png")
        subprocess.run(["import", "-window", str(window or self.icon_window), shot], check=True, timeout=DEADLINE)
        out = subprocess.run(["convert", shot, "-trim", "-format", "%w %h", "info:"], capture_output=True,
                             text=True, check=True, timeout=DEADLINE).stdout
        return tuple(int(n) for n in out.split())

    def panel_bus(self):
        return dict(os.environ, DBUS_SESSION_BUS_ADDRESS=os.environ["WITH_XFCE_PANEL_BUS"])


class InXfcePanel(TrayTest):
    def test_icon_embeds_in_the_panel_and_follows_the_tray_size(self):
        self.start_in_tray()
        holder = tray_probe.holder_pid(self.icon_window)
        self.assertIsNotNone(holder, "the icon's window is a top-level window")
        self.assertEqual(holder, os.environ["WITH_XFCE_PANEL_PID"], "the icon is not inside the panel's window")
        self.assertEqual(windows_named("Panel"), [], "a panel-like window beside the tray icon")
        x, y, w, h = geometry(self.icon_window)
        self.assertEqual(w, h)

        # The tray's icons made bigger: the picture is drawn anew at that size,
        # not the first one left in a corner.
        for size in (44, 16):
            with self.subTest(size=size):
                subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", "48"],
                               env=self.panel_bus(), check=True, timeout=DEADLINE)
                subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/plugins/plugin-1/icon-size",
                                "-n", "-t", "int", "-s", str(size)], env=self.panel_bus(), check=True,
                               timeout=DEADLINE)
                at.wait_for(lambda: geometry(self.icon_window)[2] == size, what=f"a {size}-pixel icon")
                time.sleep(0.5)
                self.assertGreaterEqual(min(self.picture_size()), size * 0.7)
                self.assertLessEqual(max(self.picture_size()), size)

    def test_left_click_gives_the_connection_menu_at_the_icon(self):
        office = self.profile("my office.deskhop", "name=Office_PC\ngroup=Work\nprotocol=RDP\n")
        self.profile("loose.deskhop", "name=Loose end\n")
        self.preferences("[deskhop_pref]\ngroups=Work\n")
        self.start_in_tray()
        self.press_icon(1)
        menu = self.shown_menu("Quick Connect")
        self.assertEqual(self.read(menu), ["Work (1)[Office_PC]", "Loose end", "-", "Quick Connect"])
        # At the icon: below it on a panel at the top, its left edge at the icon's.
        ix, iy, iw, ih = geometry(self.icon_window)
        mx, my, mw, mh = menu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreaterEqual(my, iy + ih - 1)
        self.assertLess(my, iy + ih + 20)
        self.assertLess(abs(mx - ix), 20)
        time.sleep(SETTLE)
        click_at(self.entry(menu, "Work (1)", "Office_PC"), 1)
        self.assertEqual(self.wait_for_record(), ["-c", office])

        for button, record in ((1, ["-q"]), (3, ["-q"])):
            time.sleep(SETTLE)
            self.press_icon(1)
            menu = self.shown_menu("Quick Connect")
            time.sleep(SETTLE)
            click_at(self.entry(menu, None, "Quick Connect"), button)
            self.assertEqual(self.wait_for_record(), record)

        time.sleep(SETTLE)
        self.press_icon(1)
        menu = self.shown_menu("Quick Connect")
        time.sleep(SETTLE)
        click_at(self.entry(menu, "Work (1)", "Office_PC"), 3)
        self.assertEqual(self.wait_for_record(), ["-e", office])

    def test_double_click_opens_the_main_window(self):
        self.start_in_tray()
        self.press_icon(1, repeat=2)
        self.assertEqual(self.wait_for_record(), [])
        at.wait_for(self.no_menu_shown, what="the menu to close")

    def test_right_click_gives_the_verbs_and_quit_ends_with_0(self):
        self.preferences("[main]\nkept=yes\n[deskhop_pref]\ngroups=A\n")
        self.start_in_tray()
        self.press_icon(3)
        popup = self.shown_menu("Preferences")
        self.assertEqual(self.read(popup), ["Open Main Window", "Preferences", "About", "-",
                                            "Enable Service Discovery", "-", "Quit"])
        self.assertFalse([w for w in at.children(self.app) if at.role(w) == pyatspi.ROLE_WINDOW and
                          w.getState().contains(pyatspi.STATE_SHOWING) and "Quick Connect" in at.menu_items(w)],
                         "the right button built the connection menu")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_MENU_ITEM, "Preferences"), 1)
        self.assertEqual(self.wait_for_record(), ["-p", "3"])

        time.sleep(SETTLE)
        self.press_icon(3)
        popup = self.shown_menu("Enable Service Discovery")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_CHECK_MENU_ITEM, "Enable Service Discovery"), 1)
        pref = os.path.join(self.client, "deskhop.pref")
        def saved():
            with open(pref) as file:
                return "applet_enable_avahi=true" in file.read()
        at.wait_for(saved, what="the toggle saved")

        time.sleep(SETTLE)
        self.press_icon(3)
        popup = self.shown_menu("Quit")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_MENU_ITEM, "Quit"), 1)
        self.assertEqual(self.process.wait(DEADLINE), 0)
        self.assertEqual(windows_named(TITLE), [], "the icon outlived the applet")
        with open(pref) as file:
            self.assertIn("kept=yes", file.read())

    def test_menu_and_autostart_entries_start_it_in_the_tray(self):
        stage = os.environ["SUITE_STAGE"]
        for entry in ("share/applications/deskhop-applet.desktop",
                      "share/deskhop-applet/autostart/deskhop-applet.desktop"):
            with self.subTest(entry=entry):
                argv = desktop_exec(os.path.join(stage, entry))
                self.assertEqual(argv[0], APPLET)
                self.start(*argv[1:], title=None)
                self.start_in_tray(started=True)
                self.assertEqual(tray_probe.holder_pid(self.icon_window), os.environ["WITH_XFCE_PANEL_PID"])
                self.stop(self.process)
                at.wait_for(lambda: not windows_named(TITLE), what="the icon gone")

    def test_forms_asked_for(self):
        process = self.start("--window")
        self.assertEqual(windows_named(TITLE), [], "--window put an icon into the tray")
        self.stop(process)

        done = subprocess.run([APPLET, "--tray", "--window"], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.endswith("Cannot parse arguments: --tray and --window exclude each other.\n"),
                        done.stderr)

    def test_german_catalogue(self):
        self.env["LANGUAGE"] = "de"
        self.start_in_tray()
        self.press_icon(3)
        self.assertEqual(self.read(self.shown_menu("Einstellungen")),
                         ["Hauptfenster öffnen", "Einstellungen", "Info", "-", "Dienste im Netz suchen", "-",
                          "Beenden"])


class NoTray(TrayTest):
    def test_without_a_tray_the_panel_like_window(self):
        self.assertEqual(tray_probe.tray_owner(), 0)
        self.start()  # waits for the window "Panel"
        self.assertEqual(windows_named(TITLE), [])
        AppletTest.press_icon(self, 3)
        self.assertNotIn("Quit", at.menu_items(self.shown_menu("Preferences")))

    def test_asked_for_the_tray_it_goes_there_once_one_comes_up(self):
        self.start("--tray", title=None)
        self.app = at.wait_for(self.application, what="the applet on the accessibility bus")
        time.sleep(SETTLE)
        self.assertEqual(windows_named("Panel"), [], "--tray showed the panel-like window")
        self.assertIsNone(self.process.poll())
        # A session's panel coming up after the applet.
        panel = subprocess.Popen([os.path.join(os.environ["SUITE_TESTING"], "with-xfce-panel"), "sh", "-c",
                                  'echo "$WITH_XFCE_PANEL_PID"; exec sleep 600'],
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(processes.stop, panel, DEADLINE)
        panel_pid = panel.stdout.readline().strip()
        self.assertTrue(panel_pid, "the Xfce panel did not start")
        self.start_in_tray(started=True)
        self.assertEqual(tray_probe.holder_pid(self.icon_window), panel_pid)
        self.press_icon(1)
        self.shown_menu("Quick Connect")


class AtLogin(TrayTest):
    """First thing on a fresh screen, the panel not up yet."""

    def test_started_with_the_panel_its_picture_is_drawn(self):
        # The autostart entry's command, started the moment the panel's tray
        # is up, as at login: the tray gives it several sizes while it lays
        # itself out. About as fast as a release build starts: the
        # sanitizer's leak check and the accessibility bridge off.
        argv = desktop_exec(os.path.join(os.environ["SUITE_STAGE"], "share/deskhop-applet/autostart/"
                                         "deskhop-applet.desktop"))
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=0", NO_AT_BRIDGE="1", GTK_MODULES="")
        session = subprocess.Popen([os.path.join(os.environ["SUITE_TESTING"], "with-xfce-panel")] + argv, env=env)
        self.addCleanup(processes.stop, session, DEADLINE)
        icon = at.wait_for(lambda: (windows_named(TITLE) or [None])[0], DEADLINE, what="the icon's window")
        at.wait_for(lambda: tray_probe.placed(icon), what="the icon placed")
        time.sleep(SETTLE)
        size = geometry(icon)[2]
        # Drawn at once or after a moment on a busy machine; one never drawn stays empty.
        deadline = time.monotonic() + DEADLINE / 4
        while min(self.picture_size(icon)) < size * 0.7 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertGreaterEqual(min(self.picture_size(icon)), size * 0.7, f"on a {size}-pixel icon")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
