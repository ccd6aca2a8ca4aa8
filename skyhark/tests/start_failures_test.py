#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed skyhark when what it stands on fails under it, as a user
sees it: a manufacturer file that is no regular file, a sniffer thread that
cannot be made, a packet socket it may not open, a bind and reads that
fail. Each fault is real or made at the system call by strace; the program
runs in text mode inside testing/with-capture-testnet (as root), so that
its wlan0 comes up and only the fault stops it."""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_support as cs  # noqa: E402

MAKER = sys.argv.pop(1) if len(sys.argv) > 1 else None
INJECTOR = sys.argv.pop(1) if len(sys.argv) > 1 else None

USAGE = ("Usage: skyhark [OPTION]\n"
         "Monitor signal strengths of nearby wireless nodes.\n"
         "\n"
         "\t-h, --help     Display this message\n"
         "\t-d, --debug    Display debug information\n"
         "\t--nogui        Turn off GTK+ GUI. (It is on by default)\n")
START = "Starting Skyhark...\nLaunching sniffer thread...\n"
SPAWNED = "Sniffing thread spawned successfully!\n"
CALLED = "start_sniffing_thread() Called!\n"
BOMBED = "sniffing loop bombed out!\n"
READ_FAILED = "Warning: Could not read from device.Sleeping for retry!\n"
HYPHENS = "-" * 35 + "\n"
# The stand-in wlanctl-ng's own output reaches the terminal, as the real one's does.
WLANCTL = "message=lnxreq_wlansniff\n  resultcode=success\n"


def program_output(out):
    """What the program itself printed: the stand-in's lines taken out, and
    the two thread lines, whose order the threads decide, put in order."""
    out = out.replace(WLANCTL, "")
    if CALLED in out and SPAWNED in out and out.index(CALLED) < out.index(SPAWNED):
        out = out.replace(CALLED, "", 1).replace(SPAWNED, SPAWNED + CALLED, 1)
    return out


def environment(home, traced=False):
    env = dict(os.environ, HOME=home)
    env.pop("DISPLAY", None)
    if traced:
        # LeakSanitizer cannot run under a tracer; the leak checks run elsewhere.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


class ManufacturerFile(unittest.TestCase):
    """A FIFO, a link to /dev/zero or a folder in the manufacturer file's
    place: each is a file not found, and start-up never waits on it, --help
    included. The installed folder is covered, in a mount namespace of the
    program's own, by one holding the hostile name."""

    def test_anything_but_a_regular_file_is_not_found(self):
        folder = os.path.dirname(cs.MANUF)
        for kind in ("fifo", "link to /dev/zero", "folder"):
            with tempfile.TemporaryDirectory(prefix="skyhark_manuf.") as cover:
                manuf = os.path.join(cover, "manuf")
                if kind == "fifo":
                    os.mkfifo(manuf)
                elif kind == "folder":
                    os.mkdir(manuf)
                else:
                    os.symlink("/dev/zero", manuf)
                done = subprocess.run(
                    ["unshare", "-m", "sh", "-c", 'mount --bind "$1" "$2" && exec "$3" --help', "sh",
                     cover, folder, cs.SKYHARK],
                    capture_output=True, text=True, env=environment(cover), timeout=60)
                self.assertEqual((done.returncode, done.stdout),
                                 (0, "File not found: %s%s" % (cs.MANUF, USAGE)), kind)


class SnifferSetUp(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="skyhark_failures.")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.home], check=False)

    def run_text_mode(self, prefix=(), traced=False, **kwargs):
        done = subprocess.run(list(prefix) + [cs.SKYHARK, "--nogui"], capture_output=True, text=True,
                              env=environment(self.home, traced), timeout=60, **kwargs)
        return done.returncode, program_output(done.stdout), done.stderr

    def test_a_thread_that_cannot_be_made_is_reported_and_text_mode_ends_with_1(self):
        # A stack limit the size of the whole address space: no thread's
        # stack can be mapped, while the program itself starts as usual.
        whole = 1 << 47

        def no_room_for_threads():
            resource.setrlimit(resource.RLIMIT_STACK, (whole, whole))

        status, out, err = self.run_text_mode(preexec_fn=no_room_for_threads)
        self.assertEqual((status, out), (1, START + "Error: Could not spawn sniffing thread...\n"))
        self.assertIn("pthread_create", err)

    def test_a_socket_refused_ends_the_thread_with_its_message(self):
        # Root without the right to raw sockets: wlan0 still comes up. The
        # cause is logged as a message, which warnings made fatal leave be.
        for options in ([], ["--g-fatal-warnings"]):
            done = subprocess.run(["setpriv", "--bounding-set=-net_raw", cs.SKYHARK, "--nogui"] + options,
                                  capture_output=True, text=True, env=environment(self.home), timeout=60)
            self.assertEqual((done.returncode, program_output(done.stdout)),
                             (1, START + SPAWNED + CALLED + "ERROR: Could not open connection to the network card!\n" +
                              BOMBED), options)
            self.assertIn("Operation not permitted", done.stderr)

    def test_a_failed_bind_ends_the_thread_with_its_message(self):
        status, out, _ = self.run_text_mode(
            ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=bind", "-e", "inject=bind:error=EADDRNOTAVAIL"],
            traced=True)
        self.assertEqual((status, out), (1, START + SPAWNED + CALLED + "ERROR: Could not bind the socket!\n" +
                                         BOMBED))

    def test_failed_reads_are_said_and_retried_after_a_second_each(self):
        """The first two waits for frames fail; each is said on one line and
        followed by a pause of one second before the next wait, then capture
        goes on. Both ways of reading: the receive ring (waits in poll), and
        batches of reads when the kernel refuses the ring (its third socket
        option, after the receive buffer and the ring's version)."""
        cases = [("ring", "poll", []),
                 ("batches", "recvmmsg", ["-e", "inject=setsockopt:error=ENOMEM:when=3"])]
        for name, wait, more_faults in cases:
            with self.subTest(name):
                self.failed_reads(wait, more_faults)

    def failed_reads(self, wait, more_faults):
        trace = os.path.join(self.home, "trace")
        out_path = os.path.join(self.home, "out")
        capture = os.path.join(self.home, "frame.pcap")
        cs.make_capture(MAKER, capture, ["beacon\t00:0a:1b:2c:3d:4e\t3\t40\t" + cs.hex_of("after")])
        # strace tampers only with the calls it traces: setsockopt too.
        command = (["strace", "-f", "-qq", "-o", trace, "-e", "trace=%s,clock_nanosleep,setsockopt" % wait,
                    "-e", "inject=%s:error=EIO:when=1..2" % wait] + more_faults + [cs.SKYHARK, "--nogui"])
        with open(out_path, "w") as out:
            tracer = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE, text=True,
                                      env=environment(self.home, traced=True), preexec_fn=cs.default_sigint)

        def output():
            with open(out_path, errors="replace") as text:
                return program_output(text.read())

        try:
            cs.wait_until(lambda: output().count(READ_FAILED) == 2, 30, "two failed reads")
            cs.inject(INJECTOR, capture, rate=10)
            cs.wait_until(lambda: HYPHENS in output(), 30, "a listing after the failed reads")
        finally:
            program = subprocess.run(["pgrep", "-P", str(tracer.pid)], capture_output=True, text=True).stdout.split()
            for pid in program:
                os.kill(int(pid), signal.SIGINT)
            tracer.communicate(timeout=30)
        out = output()
        self.assertEqual(out[:out.index(HYPHENS)], START + SPAWNED + CALLED + READ_FAILED * 2)
        # The sniffer's calls in order: each failed wait is followed by a
        # one-second sleep before the next wait.
        with open(trace) as text:
            calls = [line.split(None, 1)[1] for line in text if wait + "(" in line or "clock_nanosleep(" in line]
        waits = [i for i, call in enumerate(calls) if call.startswith(wait + "(")]
        self.assertGreaterEqual(len(waits), 3, calls)
        for failed in waits[:2]:
            self.assertIn("(INJECTED)", calls[failed], calls)
        for failed, following in zip(waits[:2], waits[1:3]):
            between = calls[failed + 1:following]
            self.assertTrue(any(c.startswith("clock_nanosleep(") and "tv_sec=1, tv_nsec=0" in c for c in between),
                            "no pause of a second after a failed read: %s" % calls[failed:following + 1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
