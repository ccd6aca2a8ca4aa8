#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed skyhark's command line, privilege check and set-up
failures, as a user sees them. Runs as root; the program runs in a network
namespace of its own with no wlan0 (unshare -n), or as the user nobody with
a copy of what it needs from the installed tree (testing/as-other-user), so
that the test passes wherever the checkout is."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_support as cs  # noqa: E402

USAGE = ("Usage: skyhark [OPTION]\n"
         "Monitor signal strengths of nearby wireless nodes.\n"
         "\n"
         "\t-h, --help     Display this message\n"
         "\t-d, --debug    Display debug information\n"
         "\t--nogui        Turn off GTK+ GUI. (It is on by default)\n")
NOT_ROOT = "You aren't root. You must be root to run Skyhark!\n"
MONITOR_MODE_FAILED = ("Could not put the card in monitor mode!\n"
                       "  The device is not present or 'wlanctl-ng' is not in your path or the device refused.\n"
                       "sniffing loop bombed out!\n")
START = "Starting Skyhark...\nLaunching sniffer thread...\n"
THREAD = ["Sniffing thread spawned successfully!", "start_sniffing_thread() Called!"]
AS_OTHER_USER = os.path.join(os.environ.get("SUITE_TESTING", ""), "as-other-user")


def run(arguments, as_nobody=False, display=False, timeout=60):
    env = dict(os.environ, HOME=HOME)
    if not display:
        env.pop("DISPLAY", None)
    command = [cs.SKYHARK] + arguments
    if as_nobody:
        # The program reads its manufacturer file before anything else.
        command = [AS_OTHER_USER, cs.STAGE, "bin/skyhark", "share/skyhark", "--"] + command
    else:
        # No wlan0 and no capture in the machine's own network.
        command = ["unshare", "-n"] + command
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def split_thread_lines(out):
    """The output with the two lines whose order the threads decide taken
    out, and whether both were there."""
    lines = out.split("\n")
    present = all(line in lines for line in THREAD)
    return "\n".join(line for line in lines if line not in THREAD), present


class CommandLine(unittest.TestCase):
    def test_help_ends_at_once_for_anyone(self):
        for arguments, as_nobody in ((["--help"], True), (["-h", "--nogui"], False),
                                     (["--help", "--bogus"], False)):
            status, out, _ = run(arguments, as_nobody)
            self.assertEqual((status, out), (0, USAGE), arguments)

    def test_an_invalid_option_before_help_is_reported(self):
        status, out, _ = run(["--bogus", "--help"])
        self.assertEqual((status, out), (0, "--bogus is an invalid option!\n" + USAGE))

    def test_a_normal_user_gets_the_root_message_and_255(self):
        for arguments in ([], ["--nogui"], ["-d"]):
            status, out, _ = run(arguments, as_nobody=True)
            expected = ("Debug ON!\n" if arguments == ["-d"] else "") + NOT_ROOT
            self.assertEqual((status, out), (255, expected), arguments)

    def test_debug_and_a_missing_wlan0(self):
        # Text mode ends when the set-up fails, with status 1.
        status, out, err = run(["-d", "-d", "--nogui"])
        rest, both = split_thread_lines(out)
        self.assertTrue(both, out)
        self.assertEqual(rest, "Debug ON!\nDebug ON!\n" + START + MONITOR_MODE_FAILED)
        self.assertEqual(status, 1)
        # The cause goes to the log, the user's text stays as it is.
        self.assertIn("monitor-mode command line ended with status", err)

    def test_near_misses_are_invalid_options(self):
        near = ["--debug=1", "-dh", "--NOGUI", "-D", "nogui", "--help "]
        status, out, _ = run(near + ["--nogui"])
        rest, _ = split_thread_lines(out)
        self.assertEqual(rest, "".join("%s is an invalid option!\n" % a for a in near) + START +
                         MONITOR_MODE_FAILED)
        self.assertEqual(status, 1)

    def test_window_mode_without_a_display_says_so(self):
        status, out, err = run(["-dh"])
        self.assertEqual(status, 1)
        self.assertTrue(out.startswith("-dh is an invalid option!\nCannot open the display"), out)
        self.assertNotIn("Starting Skyhark", out)
        self.assertNotIn("Gtk-WARNING", err)


class InstalledFiles(unittest.TestCase):
    def test_the_desktop_entry_starts_the_program_and_says_it_needs_root(self):
        entry = os.path.join(cs.STAGE, "share", "applications", "skyhark.desktop")
        check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=60)
        self.assertEqual((check.returncode, check.stdout), (0, ""))
        with open(entry) as text:
            lines = text.read().split("\n")
        self.assertIn("Exec=skyhark", lines)
        self.assertTrue(any(l.startswith("Comment=") and "root" in l for l in lines), lines)

    def test_the_man_page_formats_cleanly_and_names_every_option(self):
        page = os.path.join(cs.STAGE, "share", "man", "man1", "skyhark.1")
        done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", page], capture_output=True, text=True,
                              env=dict(os.environ, GROFF_NO_SGR="1"), timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        # Bold and underlined letters come overstruck; the letters are what a reader sees.
        text = re.sub(".\b", "", done.stdout).replace("\u2010", "-").replace("\u2212", "-")
        for option in ("--help", "--debug", "--nogui", "/usr/share/skyhark/manuf", "255"):
            self.assertIn(option, text)


if __name__ == "__main__":
    HOME = tempfile.mkdtemp(prefix="skyhark_program.")
    try:
        unittest.main(verbosity=2)
    finally:
        subprocess.run(["rm", "-rf", HOME], check=False)
