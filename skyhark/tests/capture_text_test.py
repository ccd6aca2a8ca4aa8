#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed skyhark in text mode on a real packet socket: run inside
testing/with-capture-testnet, it brings wlan0 up through the real ifconfig
and the recording wlanctl-ng, and lists the frames the injector sends from
the other end of the veth pair. Arguments: skyhark-make-capture and
frame_injector."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_support as cs  # noqa: E402

MAKER = sys.argv.pop(1) if len(sys.argv) > 1 else None
INJECTOR = sys.argv.pop(1) if len(sys.argv) > 1 else None

HYPHENS = "-" * 35
(A_PREFIX, A_VENDOR), (B_PREFIX, B_VENDOR), (C_PREFIX, C_VENDOR) = cs.manuf_entries(3)
A = A_PREFIX + ":01:02:03"
A2 = A_PREFIX + ":01:02:04"   # differs from A in its last byte only
B = B_PREFIX + ":0a:0b:0c"
C = C_PREFIX + ":00:0e:0f"
LOCAL = "02:00:5e:10:00:01"    # locally administered: in no registry


def short(mac):
    """The address as the listing prints it: %x, no leading zeros."""
    return ":".join("%x" % int(part, 16) for part in mac.split(":"))


def scenario():
    lines = []
    # A: dBm -75 (50) three times, then -60 (80): mean 57.
    lines += ["beacon\t%s\t2\t-75\t%s" % (A, cs.hex_of("Home Net"))] * 3
    lines += ["beacon\t%s\t2\t-60\t%s" % (A, cs.hex_of("Home Net"))]
    # A2: raw RSSI 40 (39), an SSID with a bell in it.
    lines += ["beacon\t%s\t3\t40\t%s" % (A2, cs.hex_of("a\x07b"))]
    # B: its first frame is a data frame, so its SSID stays "(none)".
    lines += ["data\t%s\t3\t20" % B]
    lines += ["beacon\t%s\t3\t20\t%s" % (B, cs.hex_of("Office"))] * 2
    # C: normalised RSSI 10 x k gives strength k: 1..11, the mean of the last ten 6.
    lines += ["beacon\t%s\t1\t%d\t%s" % (C, 10 * k, cs.hex_of("Cafe")) for k in range(1, 12)]
    # LOCAL: no strength reported (1, and a warning), an empty SSID.
    lines += ["beacon\t%s\t0\t0\t" % LOCAL]
    return lines


VALID_FRAMES = 4 + 1 + 3 + 11 + 1
EXPECTED_NODES = [
    (short(A), "Home Net", A_VENDOR, 57),
    (short(A2), "a.b", A_VENDOR, 39),
    (short(B), "(none)", B_VENDOR, 19),
    (short(C), "Cafe", C_VENDOR, 6),
    (short(LOCAL), "(none)", "unknown", 1),
]
# Frames the program drops: an Ethernet-sized frame, a header length in the
# wrong byte order, and a frame longer than the receive buffer.
SHORT_JUNK = "fill\t60\t41"
SWAPPED_HEADER = "raw\t" + "80211001" + "40000000" + "00" * 72
LONG_JUNK = "fill\t5000\t5a"


def listings(text):
    """The listings in the output, each a list of (address, ssid, vendor,
    strength)."""
    found = []
    for block in text.split(HYPHENS + "\n")[1:]:
        nodes = re.findall(r"MAC Address: (\S+)\tSSID: (.*)\tVendor: (.*)\n\tStrength: (\d+)%\n", block)
        found.append([(a, s, v, int(n)) for a, s, v, n in nodes])
    return found


class TextMode(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="capture_text.")
        self.out_path = os.path.join(self.work, "out.txt")
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.work], check=False)

    def run_monitor(self, lines, env=None, expect_listings=VALID_FRAMES):
        capture = os.path.join(self.work, "frames.pcap")
        cs.make_capture(MAKER, capture, lines)
        env = dict(env or os.environ, HOME=self.home)
        with open(self.out_path, "w") as out:
            monitor = cs.start(["--nogui"], out, env=env)
        try:
            self.assertTrue(cs.packet_socket_open(), "no packet socket")
            cs.inject(INJECTOR, capture, rate=200)
            cs.wait_until(lambda: self.output().count(HYPHENS + "\n") >= expect_listings, 30,
                          "%d listings" % expect_listings)
            self.assertIsNone(monitor.poll(), "the monitor ended")
        finally:
            # As a user at the terminal would stop it.
            monitor.send_signal(signal.SIGINT)
            _, err = monitor.communicate(timeout=20)
        self.assertEqual(monitor.returncode, -signal.SIGINT)
        return self.output(), err

    def output(self):
        with open(self.out_path, errors="replace") as out:
            return out.read()

    def test_lists_every_transmitter_after_every_frame(self):
        out, _ = self.run_monitor(scenario())
        self.assertTrue(out.startswith("Starting Skyhark...\nLaunching sniffer thread...\n"), out[:200])
        self.assertIn("Sniffing thread spawned successfully!\n", out)
        self.assertIn("start_sniffing_thread() Called!\n", out)
        found = listings(out)
        # One listing per frame, whole even though the output is a file and
        # the program was interrupted.
        self.assertEqual(len(found), VALID_FRAMES)
        self.assertEqual(found[-1], EXPECTED_NODES)
        # The first listing holds the first frame's node alone, at its strength.
        self.assertEqual(found[0], [(short(A), "Home Net", A_VENDOR, 50)])
        # C after its 11 frames: the mean of 2..11.
        c_listings = [nodes[3][3] for nodes in found if len(nodes) >= 4]
        self.assertEqual(c_listings[:11], [1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6])
        self.assertEqual(out.count("Warning: Your wireless ethernet card does not report signal strengths!\n"), 1)
        with open(os.environ["CAPTURE_TESTNET_RECORD"]) as record:
            self.assertEqual(record.read().split("\n--\n")[0].split("\n"),
                             ["wlan0", "lnxreq_wlansniff", "enable=true", "channel=6", "wlanheader=true"])
        link = subprocess.run(["ip", "-o", "link", "show", "wlan0"], capture_output=True, text=True).stdout
        self.assertRegex(link, r"<[^>]*\bUP\b", "ifconfig did not bring wlan0 up")

    def test_drops_frames_without_the_capture_header_with_a_dump(self):
        beacon = "beacon\t%s\t3\t40\t%s" % (B, cs.hex_of("x"))
        out, _ = self.run_monitor([SHORT_JUNK, SWAPPED_HEADER, LONG_JUNK, beacon], expect_listings=1)
        dumps = out.split("Warning: Dropped a frame.\n  Frame Contents:\n")[1:]
        self.assertEqual(len(dumps), 3, out[:2000])
        short_dump = dumps[0].split("\n\n")[0].split("\n")
        self.assertEqual(short_dump, ["41 " * 8 + " " + "41 " * 8 + "  AAAAAAAA AAAAAAAA"] * 3 +
                         ["41 " * 8 + " " + "41 " * 4 + "   " * 4 + "  AAAAAAAA AAAA"])
        swapped = dumps[1].split("\n\n")[0].split("\n")
        self.assertEqual(len(swapped), 5)
        self.assertTrue(swapped[0].startswith("80 21 10 01 40 00 00 00  00 "), swapped[0])
        # Cut to the receive buffer's 4000 bytes: 250 full lines.
        long_dump = dumps[2].split("\n\n")[0].split("\n")
        self.assertEqual(len(long_dump), 250)
        self.assertEqual(set(long_dump), {"5a " * 8 + " " + "5a " * 8 + "  ZZZZZZZZ ZZZZZZZZ"})
        self.assertEqual(listings(out)[-1], [(short(B), "x", B_VENDOR, 39)])

    def test_without_wlanctl_ng_capture_goes_on(self):
        # The stand-in's folder taken off PATH: the shell complains, ifconfig
        # succeeds, and so the command line does.
        path = ":".join(p for p in os.environ["PATH"].split(":")
                        if not os.path.exists(os.path.join(p, "wlanctl-ng")))
        beacon = "beacon\t%s\t3\t40\t%s" % (B, cs.hex_of("y"))
        out, err = self.run_monitor([beacon], env=dict(os.environ, PATH=path), expect_listings=1)
        self.assertIn("wlanctl-ng: not found", err)
        self.assertNotIn("Could not put the card in monitor mode!", out)
        self.assertEqual(listings(out)[-1], [(short(B), "y", B_VENDOR, 39)])

    def test_a_mac_time_that_reads_as_a_vlan_tag_keeps_the_frame_whole(self):
        """On a link of the Ethernet kind, this test network's for one, the
        kernel takes bytes 12 to 15 out of a frame whose bytes 12 and 13
        read as a VLAN tag's type (0x8100, 0x88a8) and hands them over
        beside it; in a capture header they are half of the MAC time. The
        frame is decoded as sent, from the receive ring and from batches of
        reads alike."""
        frames = ["raw\t" + beacon_bytes(A, "tagged", 0x8100F234).hex(),
                  "raw\t" + beacon_bytes(B, "outer", 0x88A80005).hex(),
                  "raw\t" + beacon_bytes(C, "plain", 0x12345678).hex(),
                  # No capture header: dumped as it came, its tag in place.
                  "raw\t" + "41" * 12 + "88a8e00a" + "42" * 48]
        tagged_dump = ("41 " * 8 + " " + "41 " * 4 + "88 a8 e0 0a   AAAAAAAA AAAA....\n" +
                       ("42 " * 8 + " " + "42 " * 8 + "  BBBBBBBB BBBBBBBB\n") * 3)
        expected = [(short(A), "tagged", A_VENDOR, 39), (short(B), "outer", B_VENDOR, 39),
                    (short(C), "plain", C_VENDOR, 39)]
        dump = "Warning: Dropped a frame.\n  Frame Contents:\n" + tagged_dump + "\n"
        out, _ = self.run_monitor(frames, expect_listings=3)
        self.assertEqual(out.count("Dropped a frame"), 1)
        self.assertIn(dump, out)
        self.assertEqual(listings(out)[-1], expected)
        # The kernel refuses the ring (its third socket option): batches.
        out = self.run_traced(frames, ["-e", "inject=setsockopt:error=ENOMEM:when=3"], expect_listings=3)
        self.assertEqual(out.count("Dropped a frame"), 1)
        self.assertIn(dump, out)
        self.assertEqual(listings(out)[-1], expected)

    def run_traced(self, lines, faults, expect_listings):
        """run_monitor's run under strace, which makes the given faults."""
        capture = os.path.join(self.work, "frames.pcap")
        cs.make_capture(MAKER, capture, lines)
        # LeakSanitizer cannot run under a tracer.
        env = dict(os.environ, HOME=self.home,
                   ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=setsockopt"] + faults + [cs.SKYHARK,
                                                                                                  "--nogui"]
        with open(self.out_path, "w") as out:
            tracer = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE, text=True, env=env,
                                      preexec_fn=cs.default_sigint)
        try:
            self.assertTrue(cs.packet_socket_open(), "no packet socket")
            cs.inject(INJECTOR, capture, rate=200)
            cs.wait_until(lambda: self.output().count(HYPHENS + "\n") >= expect_listings, 30,
                          "%d listings" % expect_listings)
        finally:
            program = subprocess.run(["pgrep", "-P", str(tracer.pid)], capture_output=True, text=True).stdout.split()
            for pid in program:
                os.kill(int(pid), signal.SIGINT)
            tracer.communicate(timeout=30)
        return self.output()


def beacon_bytes(mac, ssid, mac_time_low):
    """A beacon's bytes as the frame builder makes them, raw RSSI 40, with
    the low half of its MAC time given."""
    frame = bytearray(102 + len(ssid))
    frame[0:8] = bytes.fromhex("8021100100000040")
    frame[12:16] = mac_time_low.to_bytes(4, "big")
    frame[44:52] = (3).to_bytes(4, "big") + (40).to_bytes(4, "big")
    frame[64] = 0x80
    frame[68:74] = b"\xff" * 6
    frame[74:80] = bytes.fromhex(mac.replace(":", ""))
    frame[101] = len(ssid)
    frame[102:] = ssid.encode("ascii")
    return bytes(frame)


if __name__ == "__main__":
    unittest.main(verbosity=2)
