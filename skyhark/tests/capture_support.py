# SPDX-License-Identifier: GPL-2.0-or-later
"""What the whole-program capture tests share: capture files made with the
frame builder (skyhark-make-capture), the injector on the sending side of
testing/with-capture-testnet, and the installed program and its files."""

import os
import signal
import subprocess
import time

STAGE = os.environ.get("SUITE_STAGE", "")
SKYHARK = os.path.join(STAGE, "bin", "skyhark")
MANUF = os.path.join(STAGE, "share", "skyhark", "manuf")


def manuf_entries(count, step=997):
    """(prefix, manufacturer) of `count` lines spread over the installed
    manufacturer file, each prefix's first line, as the program finds them."""
    first = {}
    with open(MANUF, encoding="utf-8", errors="replace") as manuf:
        for line in manuf:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = [f for f in line[:79].split("\t") if f]
            if len(fields) >= 2:
                first.setdefault(fields[0][:8], fields[1])
    prefixes = list(first)
    return [(prefixes[i * step % len(prefixes)], first[prefixes[i * step % len(prefixes)]])
            for i in range(count)]


def make_capture(maker, path, lines):
    """Writes the capture file for scenario lines (see skyhark-make-capture)."""
    subprocess.run([maker, path], input="".join(line + "\n" for line in lines), text=True,
                   check=True, timeout=60)


def hex_of(text):
    return text.encode("latin-1").hex()


def packet_socket_open(timeout=20.0):
    """Waits until a packet socket exists in this network namespace: the
    program's, since the namespace is the test's own."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/net/packet") as sockets:
            if len(sockets.readlines()) > 1:
                return True
        time.sleep(0.05)
    return False


def inject(injector, capture, rate=500, repeat=1, wait=True):
    """Sends the capture file from the peer's end; returns the process."""
    command = [os.environ["CAPTURE_TESTNET_PEER"], injector, "--wait-carrier", "20",
               "--rate", str(rate), "--repeat", str(repeat),
               os.environ["CAPTURE_TESTNET_PEER_IF"], capture]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    if wait:
        out, _ = process.communicate(timeout=120)
        assert process.returncode == 0, "the injector failed"
        assert out.startswith("sent "), out
    return process


def default_sigint():
    # A test runner may leave SIGINT ignored; the program must see it as a
    # user's interrupt does.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start(arguments, out, env=None, **kwargs):
    return subprocess.Popen([SKYHARK] + arguments, stdout=out, stderr=subprocess.PIPE, text=True,
                            env=env, preexec_fn=default_sigint, **kwargs)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)
