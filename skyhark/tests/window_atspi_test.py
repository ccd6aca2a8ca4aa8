#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The main window, Preferences and About read and used as a user would,
over AT-SPI. Rows come from skyhark-window-driver (the window without a
capture device). Run under testing/with-xvfb and testing/with-atspi;
argument: the driver. Leaves a screenshot, window_atspi.png, in the current
folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as at  # noqa: E402
import pyatspi  # noqa: E402

DRIVER = sys.argv.pop(1) if len(sys.argv) > 1 else None
HEADERS = ["Ethernet Address", "SSID", "Manufacturer", "Strength", "Strength Bar",
           "Packet Count", "Active"]
ROWS = [
    "00:0a:1b:2c:3d:4e\tHome Net\tAcme Radio\t40\t1",
    "00:0a:1b:2c:3d:4f\t(none)\tunknown\t90\t1",
    "00:0a:1b:2c:3d:4e\tHome Net\tAcme Radio\t50\t2",
]


def rc_for(device):
    return "general {\n\tdevice { %s }\n}\n" % device


class WindowOverAtspi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="window_atspi.")
        # A critical inside the toolkit (a widget used after its window was
        # destroyed, say) ends the driver, and the next check notices.
        debug = ",".join(filter(None, [os.environ.get("G_DEBUG"), "fatal-criticals"]))
        env = dict(os.environ, HOME=cls.home, G_DEBUG=debug)
        cls.driver = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True, env=env)
        cls.frame = at.find_frame("Skyhark")

    @classmethod
    def tearDownClass(cls):
        cls.driver.stdin.close()
        cls.driver.terminate()
        try:
            cls.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.driver.kill()
            cls.driver.wait()
        shutil.rmtree(cls.home)

    def tearDown(self):
        self.assertIsNone(self.driver.poll(), "the window driver ended")

    def feed(self, line):
        self.driver.stdin.write(line + "\n")
        self.driver.stdin.flush()
        self.assertEqual(self.driver.stdout.readline(), "ok\n")

    def rc_text(self):
        with open(os.path.join(self.home, ".skyharkrc")) as rc:
            return rc.read()

    def test_1_rows_as_the_user_sees_them(self):
        for line in ROWS:
            self.feed(line)
        table = at.table_of(self.frame)
        self.assertEqual(at.column_headers(table), HEADERS)
        rows = at.wait_for(lambda: len(at.table_rows(table)) == 2 and at.table_rows(table),
                           what="two rows")
        self.assertEqual([r[:4] + r[5:6] for r in rows], [
            ["00:0a:1b:2c:3d:4e", "Home Net", "Acme Radio", "50%", "2"],
            ["00:0a:1b:2c:3d:4f", "(none)", "unknown", "90%", "1"],
        ])
        cells = table.queryTable()
        # The bar is 2 pixels per percent; the light 15 pixels high.
        self.assertEqual(at.image_size(cells.getAccessibleAt(1, 4)), (180, 15))
        self.assertEqual(at.image_size(cells.getAccessibleAt(0, 4)), (100, 15))
        self.assertEqual(at.image_size(cells.getAccessibleAt(0, 6)), (15, 15))
        subprocess.run(["import", "-window", "root", "window_atspi.png"], check=True, timeout=60)
        size = subprocess.run(["identify", "-format", "%w %h", "window_atspi.png"], check=True,
                              capture_output=True, text=True, timeout=60).stdout
        self.assertNotEqual(size.strip(), "")

    def test_2_menus(self):
        items = at.menu_items(self.frame)
        expected = ["File", "Preferences", "Quit", "Activation Time", "1 second ", "2 seconds",
                    "3 seconds", "4 seconds", "5 seconds", "Show Columns", "Ethernet Address",
                    "SSID", "Manufacturer", "Strength", "Strength Bar", "Packet Count",
                    "Active Light", "Help", "About"]
        self.assertEqual(items, expected)
        three = at.find(self.frame, pyatspi.ROLE_RADIO_MENU_ITEM, "3 seconds")
        self.assertTrue(three.getState().contains(pyatspi.STATE_CHECKED))

    def test_3_preferences_saves_and_closes(self):
        at.choose_menu_item(self.frame, "Preferences")
        prefs = at.find_frame("Preferences")
        self.assertEqual(at.labels(prefs)[0], "Device")
        entry = at.find(prefs, pyatspi.ROLE_TEXT)
        self.assertEqual(at.text_of(entry), "wlan0")
        self.assertEqual(self.rc_text(), rc_for("wlan0"))
        at.set_text(entry, "eth3")
        at.wait_for(lambda: at.text_of(entry) == "eth3", what="the typed name")
        self.assertEqual(self.rc_text(), rc_for("wlan0"))
        at.press(prefs, "Save")
        at.wait_for(lambda: self.rc_text() == rc_for("eth3"), what="the saved file")
        at.set_text(entry, "not-saved")
        at.press(prefs, "Close")
        at.frame_gone("Preferences")
        self.assertEqual(self.rc_text(), rc_for("eth3"))
        # Opening again reads the file, not the unsaved edit.
        at.choose_menu_item(self.frame, "Preferences")
        prefs = at.find_frame("Preferences")
        entry = at.find(prefs, pyatspi.ROLE_TEXT)
        at.wait_for(lambda: at.text_of(entry) == "eth3", what="the saved name")
        at.press(prefs, "Close")
        at.frame_gone("Preferences")

    def test_4_about(self):
        at.choose_menu_item(self.frame, "About")
        about = at.find_frame("About Skyhark v0.2.1")
        texts = "\n".join(at.labels(about))
        self.assertIn("Skyhark v0.2.1", texts)
        for part in ("About\n", "linux-wlan-ng Prism2", "Original Authors:\nThe Skyhark developers",
                     "Other Developers:\nThe Skyhark developers"):
            self.assertIn(part, texts)
        # The suite's one home page, as the build sets it.
        self.assertIn(os.environ["SUITE_HOME_PAGE"], texts)
        at.press(about, "Close")
        at.frame_gone("About Skyhark v0.2.1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
