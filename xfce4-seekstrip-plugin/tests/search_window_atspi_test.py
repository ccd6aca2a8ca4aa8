#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed plugin's search window as a user meets it: its bottom-right
corner kept while hits arrive, rows read over AT-SPI, a hit opened with
Return and a section exported with a double click (real events from
xdotool), and the corner remembered when Escape hides the window after the
user moved it. Run under testing/with-xvfb and testing/with-atspi; argument:
the installed program."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as at  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = sys.argv.pop(1)
WINDOW_TITLE = "xfce4-seekstrip-plugin"  # the search window's (default) title
TUNES = ["Music/tune %d.mp3" % i for i in range(1, 8)]


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def window_box(window_id):
    """(left, top, right, bottom) of an X window, as the X server has it."""
    shell = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window_id).split())
    left, top = int(shell["X"]), int(shell["Y"])
    return left, top, left + int(shell["WIDTH"]), top + int(shell["HEIGHT"])


def viewable(window_id):
    return "IsViewable" in subprocess.run(["xwininfo", "-id", str(window_id)], check=True, stdout=subprocess.PIPE,
                                          text=True).stdout


def point_at(accessible, clicks=1):
    """Real clicks in the middle of what the accessible shows."""
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", box.x + box.width // 2, box.y + box.height // 2)
    xdotool("click", "--repeat", clicks, "--delay", 80, 1)


class SearchWindowTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="search_window_atspi.")
        self.home = os.path.join(self.root, "home")
        for path in TUNES + ["Pictures/tune cover.png"]:
            os.makedirs(os.path.dirname(os.path.join(self.home, path)), exist_ok=True)
            open(os.path.join(self.home, path), "w").close()
        self.bin = os.path.join(self.root, "bin")
        subprocess.run([os.path.join(os.environ["SUITE_TESTING"], "locate-db"), os.path.join(self.root, "db"),
                        self.home, self.bin], check=True)
        # The file manager and the picture viewer record what they were given.
        self.opened = os.path.join(self.root, "opened")
        recorder = os.path.join(self.bin, "recorder")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >>'%s'\n" % self.opened)
        os.chmod(recorder, 0o755)
        os.symlink(recorder, os.path.join(self.bin, "thunar"))
        self.data = os.path.join(self.root, "data")
        self.config = os.path.join(self.root, "config")
        os.makedirs(os.path.join(self.data, "applications"))
        with open(os.path.join(self.data, "applications", "viewer.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%s viewer %%f\nMimeType=image/png;\n"
                    % recorder)
        os.makedirs(os.path.join(self.config, "xfce4", "panel"))
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nimage/png=viewer.desktop\n")
        self.rc = os.path.join(self.config, "xfce4", "panel", "seekstrip-0.rc")
        with open(self.rc, "w") as f:
            f.write("grow_corner=2\ncoord_x=900\ncoord_y=800\n")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                   XDG_DATA_DIRS="/usr/share", XDG_RUNTIME_DIR=self.runtime,
                   PATH=self.bin + ":" + os.environ["PATH"])
        self.process = subprocess.Popen([PROGRAM], env=env)

    def tearDown(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        shutil.rmtree(self.root)

    def opened_lines(self):
        try:
            with open(self.opened) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def shown_window(self):
        return at.wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE).split()[0],
                           what="the shown search window")

    def test_corner_keys_opening_and_export(self):
        app = at.find_frame("Seekstrip panel").getApplication()
        panel_id = at.wait_for(lambda: xdotool("search", "--name", "^Seekstrip panel$").split()[0],
                               what="the panel window")
        xdotool("mousemove", "--window", panel_id, 8, 8)
        xdotool("click", 1)
        window = self.shown_window()
        empty = at.wait_for(lambda: window_box(window)[2:] == (900, 800) and window_box(window),
                            what="the bottom-right corner at 900, 800")

        xdotool("windowfocus", "--sync", window)
        xdotool("type", "--delay", 60, "tune")
        # The application's other frame; its accessible name is not its title.
        frame = at.wait_for(lambda: next((w for w in at.children(app) if at.role(w) == pyatspi.ROLE_FRAME
                                          and at.name(w) != "Seekstrip panel"), None), what="the search frame")
        table = at.table_of(frame)

        def rows():
            return [cells[-1] for cells in at.table_rows(table)]
        at.wait_for(lambda: "MUSIC (7)" in rows() and "PICTURES (1)" in rows(), what="the hits of 'tune'")
        self.assertEqual(rows()[:7], ["MUSIC (7)"] + sorted(rows()[1:6]) + [" "])
        self.assertTrue(all(row.startswith("tune ") and row.endswith(".mp3") for row in rows()[1:6]))
        # Grown up and to the left, the corner where it was.
        grown = at.wait_for(lambda: window_box(window)[2:] == (900, 800) and window_box(window)[1] < empty[1]
                            and window_box(window), what="the window grown upwards")
        self.assertLessEqual(grown[0], empty[0])

        # A click selects the picture's row; Return opens it in its viewer.
        interface = table.queryTable()
        picture_row = rows().index("tune cover.png")
        point_at(interface.getAccessibleAt(picture_row, 1))
        xdotool("key", "Return")
        picture = os.path.join(self.home, "Pictures", "tune cover.png")
        at.wait_for(lambda: self.opened_lines() == ["viewer", picture], what="the viewer on the picture")

        # A double click on the Music header links all seven into the folder.
        os.remove(self.opened)
        point_at(interface.getAccessibleAt(rows().index("MUSIC (7)"), 1), clicks=2)
        overflow = os.path.join(self.runtime, "xfce4-seekstrip")
        at.wait_for(lambda: self.opened_lines() == [overflow], what="the file manager on the overflow folder")
        self.assertEqual(sorted(os.listdir(overflow)), sorted(os.path.basename(t) for t in TUNES))
        self.assertEqual(os.readlink(os.path.join(overflow, "tune 3.mp3")), os.path.join(self.home, TUNES[2]))
        self.assertEqual(os.stat(overflow).st_mode & 0o777, 0o700)

        # Moved by the user and hidden with Escape: the corner is remembered
        # where the window was left, and the next show puts it there.
        xdotool("windowmove", "--sync", window, 100, 120)
        moved = at.wait_for(lambda: window_box(window)[:2] == (100, 120) and window_box(window),
                            what="the window moved")
        xdotool("key", "Escape")
        at.wait_for(lambda: not viewable(window), what="the window hidden")
        xdotool("mousemove", "--window", panel_id, 8, 8)
        xdotool("click", 1)
        at.wait_for(lambda: viewable(window), what="the window shown again")
        # Shown again with an empty query: smaller, its corner at the remembered point.
        at.wait_for(lambda: window_box(window)[2:] == moved[2:], what="the corner where the window was left")
        self.assertEqual(rows()[0], "MUSIC")


if __name__ == "__main__":
    unittest.main()
