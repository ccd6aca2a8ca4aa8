#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed skyhark's window on a real packet socket, read and used as
a user would over AT-SPI: run under testing/with-capture-testnet,
with-xvfb and with-atspi. The injector sends frames from the other end of
the veth pair; the rows, their lights and File, Quit while frames still
arrive are checked. Arguments: skyhark-make-capture and frame_injector.
Leaves a screenshot, capture_window.png, in the current folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_tree as at  # noqa: E402
import capture_support as cs  # noqa: E402
import pyatspi  # noqa: E402

MAKER = sys.argv.pop(1) if len(sys.argv) > 1 else None
INJECTOR = sys.argv.pop(1) if len(sys.argv) > 1 else None

(A_PREFIX, A_VENDOR), (B_PREFIX, B_VENDOR) = cs.manuf_entries(2, step=1531)
A = A_PREFIX + ":01:02:03"
B = B_PREFIX + ":0a:0b:0c"
LOCAL = "02:00:5e:10:00:01"
SCENARIO = (["beacon\t%s\t2\t-75\t%s" % (A, cs.hex_of("Home Net"))] * 3 +
            ["beacon\t%s\t2\t-60\t%s" % (A, cs.hex_of("Home Net"))] +
            ["data\t%s\t3\t40" % B] +
            ["beacon\t%s\t3\t100\t%s" % (B, cs.hex_of("Office"))] +
            ["fill\t60\t41"] +
            ["beacon\t%s\t1\t%d\t%s" % (LOCAL, 10 * k, cs.hex_of("Cafe")) for k in range(1, 12)])
EXPECTED_ROWS = [
    [A, "Home Net", A_VENDOR, "57%", "4"],
    [B, "(none)", B_VENDOR, "69%", "2"],
    [LOCAL, "Cafe", "unknown", "6%", "11"],
]
ON_LIGHT, OFF_LIGHT = "on", "off"


def light_at(extents):
    """What a user sees in the Active cell: the green light or the grey one."""
    x, y, width, height = extents
    pixel = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x + width // 2, y + height // 2),
                            "-depth", "8", "txt:-"], capture_output=True, text=True, check=True,
                           timeout=60).stdout.strip().split("\n")[-1]
    red, green, blue = (int(v) for v in pixel.split("(")[1].split(")")[0].split(",")[:3])
    if green > red + 60 and green > blue + 60:
        return ON_LIGHT
    if abs(red - green) < 20 and abs(green - blue) < 20:
        return OFF_LIGHT
    return "neither (%d, %d, %d)" % (red, green, blue)


class WindowOnRealCapture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="capture_window.")
        cls.capture = os.path.join(cls.work, "frames.pcap")
        cs.make_capture(MAKER, cls.capture, SCENARIO)
        cls.stream = os.path.join(cls.work, "stream.pcap")
        cs.make_capture(MAKER, cls.stream, ["load\t50\t500"])
        # A critical inside the toolkit (a widget used after its window was
        # destroyed, say) ends the program, and the test notices.
        debug = ",".join(filter(None, [os.environ.get("G_DEBUG"), "fatal-criticals"]))
        env = dict(os.environ, HOME=cls.work, G_DEBUG=debug)
        cls.without_wlan0 = cls.run_without_wlan0()
        cls.output_closed = cls.run_with_output_closed()
        cls.out_path = os.path.join(cls.work, "out.txt")
        with open(cls.out_path, "w") as out:
            cls.monitor = cs.start([], out, env=env)
        cls.frame = at.find_frame("Skyhark", timeout=30)
        assert cs.packet_socket_open(), "no packet socket"
        # Wide enough for every column, the Active lights included.
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Skyhark$",
                        "windowsize", "1200", "400"], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        if cls.monitor.poll() is None:
            cls.monitor.kill()
        cls.monitor.communicate(timeout=20)
        shutil.rmtree(cls.work)

    def rows(self):
        table = at.table_of(self.frame)
        return [r[:4] + r[5:6] for r in at.table_rows(table)]

    @classmethod
    def run_without_wlan0(cls):
        """The program with wlan0 renamed away, before the other run brings
        it up: the set-up fails, the window should stay. Returns the exit
        status after a second (None while it runs), whether its window was
        found, what it printed and its standard error."""
        subprocess.run(["ip", "link", "set", "dev", "wlan0", "name", "wlan9"], check=True, timeout=30)
        out_path = os.path.join(cls.work, "no-wlan0.txt")
        try:
            with open(out_path, "w") as out:
                alone = subprocess.Popen([cs.SKYHARK], stdout=out, stderr=subprocess.PIPE, text=True,
                                         env=dict(os.environ, HOME=cls.work, GTK_MODULES=""))
            status = None
            found = False
            try:
                cs.wait_until(lambda: "sniffing loop bombed out!" in open(out_path).read()
                              or alone.poll() is not None, 30, "the set-up to fail")
                found = bool(subprocess.run(
                    ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(alone.pid), "--name",
                     "^Skyhark$"], capture_output=True, text=True, timeout=30).stdout.strip())
                time.sleep(1)
                status = alone.poll()
            finally:
                alone.terminate()
                _, err = alone.communicate(timeout=20)
        finally:
            subprocess.run(["ip", "link", "set", "dev", "wlan9", "name", "wlan0"], check=True, timeout=30)
        with open(out_path) as out:
            return status, found, out.read(), err

    @classmethod
    def run_with_output_closed(cls):
        """The program started with standard output and error closed, as a
        launcher may leave them. Returns whether its window was found and
        whether it still ran then."""
        def close_output():
            cs.default_sigint()
            os.close(1)
            os.close(2)
        alone = subprocess.Popen([cs.SKYHARK], stdin=subprocess.DEVNULL, preexec_fn=close_output,
                                 env=dict(os.environ, HOME=cls.work, GTK_MODULES=""))
        try:
            found = bool(subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(alone.pid), "--name", "^Skyhark$"],
                capture_output=True, text=True, timeout=30).stdout.strip())
        except subprocess.TimeoutExpired:
            found = False
        running = alone.poll() is None
        alone.terminate()
        alone.wait(timeout=20)
        return found, running

    def test_0_with_output_closed_the_window_shows(self):
        found, running = self.output_closed
        self.assertTrue(found, "no window")
        self.assertTrue(running, "the program ended")

    def test_0_without_wlan0_the_window_stays_open(self):
        status, found, text, err = self.without_wlan0
        self.assertIsNone(status, "the program ended: %s\n%s" % (text, err))
        self.assertTrue(found, "no window")
        self.assertIn("Could not put the card in monitor mode!\n", text)
        self.assertIn("sniffing loop bombed out!\n", text)

    def test_1_rows_as_the_user_sees_them_then_lights_go_out(self):
        cs.inject(INJECTOR, self.capture, rate=200)
        # Silence from the last frame on: the reads below may take long on a busy machine.
        last_frame = time.monotonic()
        at.wait_for(lambda: self.rows() == EXPECTED_ROWS, timeout=20, what="the three rows")
        cells = at.table_of(self.frame).queryTable()
        self.assertEqual(at.image_size(cells.getAccessibleAt(0, 4)), (114, 15))  # 2 px per percent
        lights = [cells.getAccessibleAt(row, 6).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                  for row in range(3)]
        self.assertEqual([light_at(e) for e in lights], [ON_LIGHT] * 3)
        subprocess.run(["import", "-window", "root", "capture_window.png"], check=True, timeout=60)
        # Three seconds of silence by the seconds counter (so at least two
        # whole seconds), then the next tick.
        at.wait_for(lambda: [light_at(e) for e in lights] == [OFF_LIGHT] * 3, timeout=10,
                    what="the lights to go out")
        self.assertGreaterEqual(time.monotonic() - last_frame, 2.0)
        with open(self.out_path) as out:
            self.assertIn("Warning: Dropped a frame.\n  Frame Contents:\n41 41 41", out.read())

    def test_2_quit_while_frames_arrive(self):
        injector = cs.inject(INJECTOR, self.stream, rate=1000, repeat=0, wait=False)
        try:
            # The stream has been going for a while (the window is too busy
            # to be read over the bus meanwhile).
            time.sleep(2)
            # Each frame changes a row, and the accessibility events that
            # follow leave the bus too busy to answer: File, Quit is chosen
            # by its accelerator, as a user in a hurry would.
            subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Skyhark$", "windowfocus",
                            "key", "--clearmodifiers", "ctrl+q"], check=True, timeout=60)
            status = self.monitor.wait(timeout=20)
            self.assertIsNone(injector.poll(), "the frames stopped before the window closed")
        finally:
            injector.terminate()
            injector.communicate(timeout=20)
        _, err = self.monitor.communicate(timeout=20)
        self.assertEqual(status, 0, err)
        self.assertNotIn("CRITICAL", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
