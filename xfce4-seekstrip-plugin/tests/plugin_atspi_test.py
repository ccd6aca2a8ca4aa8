#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed plugin run as a user runs it: by hand, in its panel-like
window, and embedded in the socket of a small panel (panel_socket). Read
over AT-SPI, driven with real pointer and key events from xdotool, searching
a real plocate database. Run under testing/with-xvfb and testing/with-atspi;
arguments: the installed program, panel_socket, the version the about
dialog must show. Leaves screenshots (plugin_*.png) in the current folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as at  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM, PANEL_SOCKET, VERSION = sys.argv[1:4]
del sys.argv[1:4]

PANEL_TITLE = "Seekstrip panel"
KEYS = ["max_search_results", "grow_corner", "decorated", "coord_x", "coord_y", "min_char_for_search"] + [
    "section_enabled_%d" % i for i in range(6)]
EMPTY_LAYOUT = ["MUSIC", " ", "VIDEOS", " ", "PICTURES", " ", "APPLICATIONS", " ", "FILES", " ",
                "FOLDERS", " ", "more..."]
SCREEN = (1280, 1024)  # testing/with-xvfb's screen
# The fixture tree below the home folder: what a search for "song" finds.
TREE = ["Music/song one.mp3", "Music/song two.ogg", "Music/song three.flac", "Pictures/song cover.png",
        "Documents/songbook.txt", "Documents/old songs/readme"]


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def geometry(window_id):
    """(x, y, width, height) of an X window, from xwininfo."""
    out = subprocess.run(["xwininfo", "-id", str(window_id)], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    values = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def click_on(accessible, button=1):
    """A real click in the middle of what the accessible shows."""
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", extents.x + extents.width // 2, extents.y + extents.height // 2)
    time.sleep(0.2)
    xdotool("click", button)


def close_dialog(dialog, title):
    # A real click: a dialog destroyed inside an accessible action's
    # handler takes the toolkit's accessibility code down with it.
    click_on(at.find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    at.frame_gone(title)


def screenshot(name):
    subprocess.run(["import", "-window", "root", name], check=False)


def read_rc(path):
    """The settings file's keys in file order, with their values."""
    pairs = []
    with open(path) as rc:
        for line in rc:
            line = line.strip()
            if "=" in line and not line.startswith("#") and not line.startswith("["):
                key, _, value = line.partition("=")
                pairs.append((key, value))
    return pairs


class PluginTest(unittest.TestCase):
    """Each test starts the plugin in a fresh home with its own settings."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="plugin_atspi.")
        cls.home = os.path.join(cls.root, "home")
        for path in TREE:
            full = os.path.join(cls.home, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("x\n")
        cls.bin = os.path.join(cls.root, "bin")
        subprocess.run([os.path.join(os.environ["SUITE_TESTING"], "locate-db"),
                        os.path.join(cls.root, "db"), cls.home, cls.bin], check=True)
        # The file manager the exports open, recording what it was given.
        cls.record = os.path.join(cls.root, "thunar.record")
        with open(os.path.join(cls.bin, "thunar"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >>'%s'\n" % cls.record)
        os.chmod(os.path.join(cls.bin, "thunar"), 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def setUp(self):
        self.run_dir = tempfile.mkdtemp(prefix="run.", dir=self.root)
        self.config = os.path.join(self.run_dir, "config")
        self.runtime = os.path.join(self.run_dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.rc = os.path.join(self.config, "xfce4", "panel", "seekstrip-0.rc")
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def env(self):
        # A critical inside the toolkit ends the plugin, and the test notices.
        debug = ",".join(filter(None, [os.environ.get("G_DEBUG"), "fatal-criticals"]))
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                    XDG_CONFIG_DIRS=os.path.join(self.run_dir, "system-config"),
                    XDG_RUNTIME_DIR=self.runtime, PATH=self.bin + ":" + os.environ["PATH"],
                    G_DEBUG=debug)

    def write_rc(self, text):
        os.makedirs(os.path.dirname(self.rc), exist_ok=True)
        with open(self.rc, "w") as rc:
            rc.write(text)

    # --- the standalone form ---

    def start(self, *args):
        self.process = subprocess.Popen([PROGRAM] + list(args), env=self.env())
        self.panel = at.find_frame(PANEL_TITLE)
        self.app = self.panel.getApplication()
        self.panel_id = at.wait_for(lambda: xdotool("search", "--name", "^%s$" % PANEL_TITLE).split()[0],
                                    what="the panel window")
        return self.panel

    def button(self):
        return at.find(self.panel, pyatspi.ROLE_PUSH_BUTTON)

    def click_button(self, button=1):
        # A real click, as the user makes it: over the button, press, release.
        xdotool("mousemove", "--window", self.panel_id, 8, 8)
        time.sleep(0.2)
        xdotool("click", button)

    def menu(self, entry):
        self.click_button(3)
        at.choose_menu_item(self.app, entry)

    def search_frame(self):
        """The search window's frame: the plugin's other top-level window."""
        def look():
            for window in at.children(self.app):
                if at.role(window) == pyatspi.ROLE_FRAME and at.name(window) != PANEL_TITLE:
                    return window
            return None
        return at.wait_for(look, what="the search window")

    def search_window_id(self):
        def look():
            ids = shown_search_windows()
            return ids[0] if ids else None
        return at.wait_for(look, what="the shown search window")

    def search_window_gone(self):
        at.wait_for(lambda: not shown_search_windows(), what="the search window to hide")

    def rows(self):
        table = at.table_of(self.search_frame())
        return [row[-1] for row in at.table_rows(table)]

    def wait_rows(self, predicate, what):
        return at.wait_for(lambda: predicate(self.rows()) and self.rows(), what=what)

    def type_query(self, text):
        window = self.search_window_id()
        xdotool("windowfocus", "--sync", window)
        xdotool("type", "--delay", 60, text)

    def remove(self):
        self.menu("Remove")
        self.assertEqual(self.process.wait(timeout=20), 0)

    # --- the tests ---

    def test_first_start_defaults_search_and_remove(self):
        # The folder an export left behind goes with the plugin.
        overflow = os.path.join(self.runtime, "xfce4-seekstrip")
        os.makedirs(overflow, mode=0o700)
        os.symlink(os.path.join(self.home, "Music"), os.path.join(overflow, "Music"))
        self.start()
        self.assertEqual(at.name(self.button()), "")
        self.click_button()
        window = self.search_window_id()
        x, y, _, _ = geometry(window)
        self.assertEqual((x, y), (SCREEN[0] // 2, SCREEN[1] // 2))
        self.assertEqual(self.rows(), EMPTY_LAYOUT)
        self.type_query("song")
        rows = self.wait_rows(lambda r: "FOLDERS (1)" in r, "the hits of 'song'")
        # locate's order within a section; the sections in theirs.
        self.assertEqual(sorted(rows[1:4]), ["song one.mp3", "song three.flac", "song two.ogg"])
        self.assertEqual(rows[:1] + rows[4:], [
            "MUSIC (3)", " ", "VIDEOS", " ", "PICTURES (1)", "song cover.png", " ", "APPLICATIONS", " ",
            "FILES (1)", "songbook.txt", " ", "FOLDERS (1)", "old songs", " ", "more..."])
        screenshot("plugin_search.png")
        self.remove()
        self.assertFalse(os.path.lexists(overflow))
        self.assertTrue(os.path.isdir(os.path.join(self.home, "Music")), "the link's target stays")
        self.assertEqual(read_rc(self.rc), [
            ("max_search_results", "5"), ("grow_corner", "1"), ("decorated", "1"),
            ("coord_x", str(SCREEN[0] // 2)), ("coord_y", str(SCREEN[1] // 2)),
            ("min_char_for_search", "2")] + [("section_enabled_%d" % i, "1") for i in range(6)])

    def test_settings_with_some_keys(self):
        self.write_rc("max_search_results=1\ncoord_x=100\ncoord_y=50\nsection_enabled_0=0\n")
        self.start()
        self.click_button()
        self.assertEqual(geometry(self.search_window_id())[:2], (100, 50))
        self.assertEqual(self.rows(), EMPTY_LAYOUT[2:])
        self.type_query("song")
        rows = self.wait_rows(lambda r: "FOLDERS (1)" in r, "the hits of 'song'")
        self.assertEqual(rows[:6], ["VIDEOS", " ", "PICTURES (1)", "song cover.png", " ", "APPLICATIONS", " "][:6])
        self.assertEqual(rows[7:], ["FILES (1)", "songbook.txt", " ", "FOLDERS (1)", "old songs", " ", "more..."])
        self.remove()
        saved = dict(read_rc(self.rc))
        self.assertEqual([k for k, _ in read_rc(self.rc)], KEYS)
        self.assertEqual((saved["max_search_results"], saved["section_enabled_0"], saved["decorated"],
                          saved["min_char_for_search"], saved["grow_corner"]), ("1", "0", "1", "2", "1"))

    def test_settings_out_of_range(self):
        # A negative limit counts as a very large one; a corner code outside
        # 0 to 3 keeps no corner and places the top-left at the point.
        self.write_rc("max_search_results=-1\ngrow_corner=9\ncoord_x=30\ncoord_y=40\n"
                      "min_char_for_search=50\n")
        self.start()
        self.click_button()
        window = self.search_window_id()
        self.assertEqual(geometry(window)[:2], (30, 40))
        self.type_query("song")
        time.sleep(1.5)
        self.assertEqual(self.rows(), EMPTY_LAYOUT, "a query shorter than 50 bytes starts no search")
        self.menu("Properties")
        dialog = at.find_frame("Properties")
        spins = at.find_all(dialog, pyatspi.ROLE_SPIN_BUTTON)
        self.assertEqual([s.queryValue().currentValue for s in spins], [20.0, 20.0], "shown clamped")
        radios = at.find_all(dialog, pyatspi.ROLE_RADIO_BUTTON)
        self.assertEqual([at.name(r) for r in radios if r.getState().contains(pyatspi.STATE_CHECKED)],
                         ["Top Left"])
        close_dialog(dialog, "Properties")
        self.remove()
        saved = dict(read_rc(self.rc))
        self.assertEqual((saved["max_search_results"], saved["grow_corner"], saved["min_char_for_search"],
                          saved["coord_x"], saved["coord_y"]), ("-1", "9", "50", "30", "40"))

    def test_size_changed(self):
        self.start()
        self.assertEqual(at.image_size(self.button()), (27, 27))  # the default size of 32
        xdotool("windowsize", self.panel_id, 200, 40)
        at.wait_for(lambda: at.image_size(self.button()) == (35, 35), what="a 35 x 35 picture")
        def button_size():
            extents = self.button().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (extents.width, extents.height)
        at.wait_for(lambda: button_size() == (40, 40), what="a 40 x 40 button")
        screenshot("plugin_panel.png")
        self.remove()

    def test_properties(self):
        self.start()
        self.click_button()
        window = self.search_window_id()
        before = geometry(window)
        self.menu("Properties")
        dialog = at.find_frame("Properties")
        self.search_window_gone()
        self.assertEqual(sorted(at.labels(dialog)), sorted([
            "Properties", "Section Selection", "Show Window Decoration: ", "Max Results Per Section: ",
            "Min Character to Search: ", "Fix Corner When Resizing"]))
        checks = {at.name(c): c for c in at.find_all(dialog, pyatspi.ROLE_CHECK_BOX)}
        self.assertEqual(sorted(checks), sorted(["Music", "Videos", "Pictures", "Applications", "Files",
                                                 "Folders", ""]))
        self.assertTrue(all(c.getState().contains(pyatspi.STATE_CHECKED) for c in checks.values()))
        frames = {at.name(f): f for f in at.find_all(dialog, pyatspi.ROLE_PANEL) if at.name(f)}
        self.assertEqual([at.name(c) for c in at.find_all(frames["Section Selection"], pyatspi.ROLE_CHECK_BOX)],
                         ["Music", "Videos", "Pictures", "Applications", "Files", "Folders"])
        self.assertEqual([at.name(r) for r in at.find_all(frames["Fix Corner When Resizing"],
                                                          pyatspi.ROLE_RADIO_BUTTON)],
                         ["Top Left", "Top Right", "Bottom Left", "Bottom Right"])
        screenshot("plugin_properties.png")
        at.do_action(checks["Music"])
        at.do_action(checks[""])  # the decorations
        # Top down: "Max Results Per Section: ", then "Min Character to Search: ".
        spins = sorted(at.find_all(dialog, pyatspi.ROLE_SPIN_BUTTON),
                       key=lambda s: s.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)
        spins[0].queryValue().currentValue = 7
        spins[1].queryValue().currentValue = 3
        at.do_action(at.find(dialog, pyatspi.ROLE_RADIO_BUTTON, "Bottom Right"))
        # The menu is blocked while the dialog is open.
        self.click_button(3)
        time.sleep(0.5)
        self.assertFalse([w for w in at.children(self.app) if at.role(w) == pyatspi.ROLE_WINDOW and
                          w.getState().contains(pyatspi.STATE_SHOWING)], "no menu while Properties is open")
        close_dialog(dialog, "Properties")
        self.click_button()
        window = self.search_window_id()
        self.assertEqual(self.rows(), EMPTY_LAYOUT[2:], "laid out afresh without Music")
        after = at.wait_for(lambda: geometry(window)[2] > 1 and geometry(window), what="the window's size")
        # The bottom-right corner stays where it was when the dialog opened.
        self.assertEqual((after[0] + after[2], after[1] + after[3]),
                         (before[0] + before[2], before[1] + before[3]))
        self.remove()
        saved = dict(read_rc(self.rc))
        self.assertEqual((saved["section_enabled_0"], saved["decorated"], saved["max_search_results"],
                          saved["min_char_for_search"], saved["grow_corner"]), ("0", "0", "7", "3", "2"))
        self.assertEqual((int(saved["coord_x"]), int(saved["coord_y"])),
                         (before[0] + before[2], before[1] + before[3]))

    def test_properties_before_the_window_was_ever_shown(self):
        # The window has no place of its own yet: the remembered point stands.
        self.start()
        self.menu("Properties")
        close_dialog(at.find_frame("Properties"), "Properties")
        self.click_button()
        self.assertEqual(geometry(self.search_window_id())[:2], (SCREEN[0] // 2, SCREEN[1] // 2))
        self.remove()

    def test_asked_to_end_it_saves_first(self):
        self.start()
        self.menu("Properties")
        dialog = at.find_frame("Properties")
        at.do_action(at.find(dialog, pyatspi.ROLE_CHECK_BOX, "Videos"))
        close_dialog(dialog, "Properties")
        self.process.terminate()
        self.assertEqual(self.process.wait(timeout=20), 0)
        self.assertEqual(dict(read_rc(self.rc))["section_enabled_1"], "0")

    def test_ending_while_locate_finds_nothing_yet_ends_locate(self):
        # A locate that scans long without a hit, searching and exporting:
        # each notes its process id, then prints nothing for a minute.
        silent_bin = os.path.join(self.run_dir, "silent-bin")
        os.makedirs(silent_bin)
        pids = os.path.join(self.run_dir, "locate.pids")
        with open(os.path.join(silent_bin, "locate"), "w") as f:
            f.write("#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\necho $$ >>'%s'\n"
                    "i=0; while [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n" % pids)
        os.chmod(os.path.join(silent_bin, "locate"), 0o755)
        shutil.copy(os.path.join(self.bin, "thunar"), silent_bin)
        env = self.env()
        env["PATH"] = silent_bin + ":" + os.environ["PATH"]
        opened_before = os.path.getsize(self.record) if os.path.exists(self.record) else 0
        self.process = subprocess.Popen([PROGRAM], env=env)
        self.panel = at.find_frame(PANEL_TITLE)
        self.app = self.panel.getApplication()
        self.panel_id = at.wait_for(lambda: xdotool("search", "--name", "^%s$" % PANEL_TITLE).split()[0],
                                    what="the panel window")
        self.click_button()
        self.type_query("zq")

        def started():
            try:
                with open(pids) as f:
                    return [int(line) for line in f if line.strip()]
            except FileNotFoundError:
                return []
        at.wait_for(lambda: len(started()) == 1, what="the search's locate")
        # A double click on "more...": an export runs its own locate.
        table = at.table_of(self.search_frame())
        more = table.queryTable().getAccessibleAt(self.rows().index("more..."), 1)
        box = more.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", "--sync", box.x + box.width // 2, box.y + box.height // 2)
        xdotool("click", "--repeat", 2, "--delay", 80, 1)
        at.wait_for(lambda: len(started()) == 2, what="the export's locate")
        self.process.terminate()
        self.assertEqual(self.process.wait(timeout=20), 0)

        def alive(pid):
            try:
                os.kill(pid, 0)
                return True
            except ProcessLookupError:
                return False
        try:
            ended = at.wait_for(lambda: not any(alive(pid) for pid in started()), timeout=5,
                                what="locate ended")
        except Exception:
            ended = False
        for pid in started():
            if alive(pid):
                os.kill(pid, 9)
        self.assertTrue(ended, "a locate of the ended plugin goes on running")
        time.sleep(0.5)  # a file manager started as the plugin ended has recorded itself
        opened_after = os.path.getsize(self.record) if os.path.exists(self.record) else 0
        self.assertEqual(opened_after, opened_before, "the export cut short by the end opened the file manager")

    def test_asked_to_end_while_a_dialog_is_open(self):
        for entry, title in (("Properties", "Properties"), ("About", "xfce4-seekstrip")):
            with self.subTest(entry):
                self.start()
                self.menu(entry)
                dialog = at.find_frame(title)
                if entry == "Properties":
                    at.do_action(at.find(dialog, pyatspi.ROLE_CHECK_BOX, "Videos"))
                    at.wait_for(lambda: not at.find(dialog, pyatspi.ROLE_CHECK_BOX, "Videos").getState().contains(
                        pyatspi.STATE_CHECKED), what="Videos unchecked")
                self.process.terminate()
                try:
                    status = self.process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    status = "still running"
                    self.process.kill()
                    self.process.wait(timeout=10)
                self.assertEqual(status, 0)
                if entry == "Properties":
                    self.assertEqual(dict(read_rc(self.rc))["section_enabled_1"], "0")

    def test_about(self):
        self.start()
        self.menu("About")
        dialog = at.find_frame("xfce4-seekstrip")
        texts = at.labels(dialog)
        self.assertIn("xfce4-seekstrip " + VERSION, " ".join(texts))
        self.assertIn("Search your files with locate from the panel", texts)
        self.assertTrue(any("Copyright" in t for t in texts), texts)
        close_dialog(dialog, "xfce4-seekstrip")
        self.remove()

    # --- embedded in a panel's socket ---

    def start_embedded(self, *args):
        """panel_socket with the plugin in it, the plug's window id, and a
        function that sends it a request."""
        panel = subprocess.Popen([PANEL_SOCKET, PROGRAM] + list(args), env=self.env(), stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        word, plug = panel.stdout.readline().split()
        self.assertEqual(word, "embedded")

        def request(line):
            panel.stdin.write(line + "\n")
            panel.stdin.flush()
            self.assertEqual(panel.stdout.readline(), "ok\n")
        return panel, plug, request

    def stop_embedded(self, panel):
        panel.stdin.close()
        try:
            panel.wait(timeout=20)
        except subprocess.TimeoutExpired:
            panel.terminate()  # its plugin, unembedded, ends too
            panel.wait(timeout=10)

    def test_the_panel_going_away_ends_the_plugin(self):
        panel, _, request = self.start_embedded("--unique-id=7")
        try:
            request("drop")
            # As at Remove: saved, then ended with status 0.
            self.assertEqual(panel.stdout.readline(), "exit 0\n")
            rc = os.path.join(self.config, "xfce4", "panel", "seekstrip-7.rc")
            self.assertEqual([k for k, _ in read_rc(rc)], KEYS)
        finally:
            self.stop_embedded(panel)

    def test_embedded_in_a_socket(self):
        panel, plug, request = self.start_embedded("--size=30")
        try:
            # The bridge shows nothing inside a plug, so the plug is measured on the X server.
            at.wait_for(lambda: geometry(plug)[2:] == (30, 30), what="a 30 x 30 plugin")
            request("size 40")
            at.wait_for(lambda: geometry(plug)[2:] == (40, 40), what="a 40 x 40 plugin")
            request("save")
            at.wait_for(lambda: os.path.exists(self.rc), what="the settings file")
            self.assertEqual([k for k, _ in read_rc(self.rc)], KEYS)
            request("configure")
            dialog = at.find_frame("Properties")
            at.do_action(at.find(dialog, pyatspi.ROLE_CHECK_BOX, "Folders"))
            # Removed while the dialog is open, the plugin waits for it.
            request("remove")
            time.sleep(1)
            self.assertTrue(at.find_frame("Properties", timeout=1))
            close_dialog(dialog, "Properties")
            self.assertEqual(sorted([panel.stdout.readline(), panel.stdout.readline()]),
                             ["exit 0\n", "unembedded\n"])
            self.assertEqual(dict(read_rc(self.rc))["section_enabled_5"], "0")
        finally:
            self.stop_embedded(panel)

def shown_search_windows():
    """The shown top-level windows named as the program: the untitled
    search window (dialogs, menus and tooltips have other names or none)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    shown = []
    for line in tree.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2 and parts[1].startswith('"xfce4-seekstrip-plugin": '):
            state = subprocess.run(["xwininfo", "-id", parts[0]], stdout=subprocess.PIPE, text=True).stdout
            if "Map State: IsViewable" in state:
                shown.append(parts[0])
    return shown


if __name__ == "__main__":
    unittest.main(verbosity=2)
