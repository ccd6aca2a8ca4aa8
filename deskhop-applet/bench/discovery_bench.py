#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Discovery of many servers against avahi-browse, in interleaved pairs.

Runs inside testing/with-avahi-testnet: the peer publishes VNC servers, this
host discovers them. Two cases per count, each timed in pairs (applet, then
avahi-browse, the order swapped every other pair, so that a stall of the
machine lands on both alike); the ratio is the applet's time over
avahi-browse's in the same pair:

  start  the servers are published before; a side is timed from its start
         until it holds every server (the applet: its table; avahi-browse -r:
         a resolution printed for each).
  burst  a side runs on an empty network; the peer then publishes all the
         servers at once, and the side is timed from that moment until it
         holds every one.

Set-up and clean-up (publishing for the start case, the empty network before a
burst, withdrawing after it) stay outside the timing. Each side's moment of
completion is when its line reached us, stamped by a reader thread alike for
both. The applet side also reports its longest main-loop dispatch.
Usage: discovery_bench.py BUILD_FOLDER OUT_FILE COUNT..."""
import os
import re
import statistics
import subprocess
import sys
import threading
import time

build, out_file, counts = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3:]]
PEER = os.environ["AVAHI_TESTNET_PEER"]
PUBLISH = os.path.join(build, "deskhop-applet", "deskhop_publish_many")
DISCOVERY = os.path.join(build, "deskhop-applet", "deskhop_discovery_bench")
PAIRS = int(os.environ.get("BENCH_PAIRS", "10"))
DEADLINE = 120
BROWSE = ["avahi-browse", "-r", "-p", "-k", "_rfb._tcp"]


class Side:
    """One side's process, its lines stamped as they arrive."""

    def __init__(self, argv):
        self.lines, self.done = [], threading.Event()
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append((time.monotonic(), line.rstrip("\n")))
            self.on_line()
        self.done.set()

    def on_line(self):
        pass

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(30)
        self.reader.join()


class Applet(Side):
    def __init__(self, count):
        self.full = None
        super().__init__([DISCOVERY, str(count)])

    def on_line(self):
        if self.full is None and self.lines[-1][1].startswith("full "):
            self.full = self.lines[-1][0]

    def complete(self):
        return self.full

    def longest_dispatch(self):
        return max((float(line.split()[2]) for _, line in self.lines if line.startswith("burst ")),
                   default=0.0)


class Browse(Side):
    def __init__(self, count, tag):
        self.count, self.tag, self.names, self.full = count, tag, set(), None
        super().__init__(BROWSE)

    def on_line(self):
        stamp, line = self.lines[-1]
        fields = line.split(";")
        if fields[0] == "=" and len(fields) >= 9 and self.tag in fields[3]:
            self.names.add(fields[3])
            if self.full is None and len(self.names) >= self.count:
                self.full = stamp

    def complete(self):
        return self.full

    def longest_dispatch(self):
        return None


def wait_for(probe, what):
    deadline = time.monotonic() + DEADLINE
    while not probe():
        if time.monotonic() > deadline:
            raise SystemExit(f"discovery_bench: {what} did not happen in time")
        time.sleep(0.01)


def publish(count, tag):
    publisher = subprocess.Popen([PEER, PUBLISH, str(count), tag], stdout=subprocess.PIPE, text=True)
    return publisher


def established(publisher, count):
    line = publisher.stdout.readline()
    if line.strip() != f"established {count}":
        raise SystemExit(f"the publisher did not establish {count} services: {line!r}")


def withdraw(publisher):
    publisher.terminate()
    publisher.wait(30)


def network_empty():
    # Browsed without resolving: a withdrawn server still in a cache would
    # keep a resolver waiting.
    out = subprocess.run(["avahi-browse", "-p", "-t", "-k", "_rfb._tcp"], capture_output=True, text=True,
                         timeout=60).stdout
    return not any(line.startswith("+") for line in out.splitlines())


def make_side(which, count, tag):
    return Applet(count) if which == "applet" else Browse(count, tag)


def start_case(count, tag):
    """Pairs of sides started on a network that already holds the servers."""
    publisher = publish(count, tag)
    try:
        established(publisher, count)
        # Both sides find this host's daemon with the servers in its cache.
        wait_for(lambda: len(resolved_names(tag)) >= count, "this host resolving them all")
        return pairs(lambda which: timed_start(which, count, tag))
    finally:
        withdraw(publisher)
        wait_for(network_empty, "the withdrawal")


def resolved_names(tag):
    out = subprocess.run(BROWSE + ["-t"], capture_output=True, text=True, timeout=60).stdout
    return {f[3] for f in (line.split(";") for line in out.splitlines())
            if f[0] == "=" and len(f) >= 9 and tag in f[3]}


def timed_start(which, count, tag):
    side = make_side(which, count, tag)
    try:
        wait_for(lambda: side.complete() or side.process.poll() is not None, f"{which} holding {count}")
        if not side.complete():
            raise SystemExit(f"{which} ended before it held {count} servers")
        return side.complete() - side.started, side.longest_dispatch()
    finally:
        side.stop()


def timed_burst(which, count, tag):
    side = make_side(which, count, tag)
    publisher = None
    try:
        # The side has met the daemon and heard the empty network.
        time.sleep(1.0)
        published = time.monotonic()
        publisher = publish(count, tag)
        wait_for(lambda: side.complete() or side.process.poll() is not None, f"{which} holding {count}")
        if not side.complete():
            raise SystemExit(f"{which} ended before it held {count} servers")
        return side.complete() - published, side.longest_dispatch()
    finally:
        side.stop()
        if publisher:
            withdraw(publisher)
        wait_for(network_empty, "the withdrawal")


def pairs(timed):
    applet, browse, ratios, dispatch = [], [], [], []
    timed("applet")  # warm-up pair, not counted
    timed("browse")
    for i in range(PAIRS):
        order = ("applet", "browse") if i % 2 == 0 else ("browse", "applet")
        result = {which: timed(which) for which in order}
        applet.append(result["applet"][0])
        browse.append(result["browse"][0])
        dispatch.append(result["applet"][1])
        ratios.append(applet[-1] / browse[-1])
    return applet, browse, ratios, dispatch


def row(case, count, result):
    applet, browse, ratios, dispatch = result
    return (f"| {case} | {count} | {statistics.median(applet):.3f} s | {statistics.median(browse):.3f} s | "
            f"{min(ratios):.2f}x | {statistics.median(ratios):.2f}x | {max(ratios):.2f}x | "
            f"{max(dispatch):.1f} ms | {len(ratios)} |")


rows = []
for count in counts:
    rows.append(row("start", count, start_case(count, f"s{count}-{os.getpid()}")))
    print(rows[-1], flush=True)
    serial = iter(range(10 ** 6))
    rows.append(row("burst", count, pairs(
        lambda which: timed_burst(which, count, f"b{count}-{os.getpid()}-{next(serial):04d}"))))
    print(rows[-1], flush=True)

table = "\n".join([
    "| case | servers | applet median | avahi-browse median | ratio min | ratio median | ratio max | "
    "longest dispatch | pairs |",
    "|---|---|---|---|---|---|---|---|---|",
    *rows])
with open(out_file, "w") as f:
    f.write(table + "\n")
print(table)
