#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Discovery of many servers, timed against avahi-browse in the same run.

Runs inside testing/with-avahi-testnet. For each count, the peer publishes that
many VNC servers; then discovery and `avahi-browse -r` start together on this
host. For every server we note when avahi-browse resolved it and at which
5-second tick the table took it in, and for every tick how long its burst of
events took. Usage: discovery_bench.py BUILD_FOLDER OUT_FILE COUNT..."""
import math
import os
import re
import subprocess
import sys
import threading
import time

build, out_file, counts = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3:]]
PEER = os.environ["AVAHI_TESTNET_PEER"]
PUBLISH = os.path.join(build, "deskhop-applet", "deskhop_publish_many")
DISCOVERY = os.path.join(build, "deskhop-applet", "deskhop_discovery_bench")
RUNS = int(os.environ.get("BENCH_RUNS", "3"))
TICK = 5.0
ADDED = re.compile(r"^\(deskhop-applet avahi-resolver\) Added service '.*:(\d+)'$")


def stamped_lines(process, sink):
    for line in process.stdout:
        sink.append((time.monotonic(), line.rstrip("\n")))


def one_run(count, run):
    publisher = subprocess.Popen([PEER, PUBLISH, str(count), f"{count}-{run}"],
                                 stdout=subprocess.PIPE, text=True)
    try:
        line = publisher.stdout.readline()
        if line.strip() != f"established {count}":
            raise SystemExit(f"the publisher did not establish {count} services: {line!r}")
        browse_lines, discovery_lines = [], []
        browse = subprocess.Popen(["avahi-browse", "-r", "-p", "-k", "_rfb._tcp"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        discovery = subprocess.Popen([DISCOVERY, str(count)], stdout=subprocess.PIPE, text=True)
        readers = [threading.Thread(target=stamped_lines, args=(p, sink))
                   for p, sink in ((browse, browse_lines), (discovery, discovery_lines))]
        for reader in readers:
            reader.start()
        status = discovery.wait(150)
        readers[1].join()
        # avahi-browse gets as long as discovery took, and one tick more.
        deadline = time.monotonic() + TICK
        while time.monotonic() < deadline and len(resolved(browse_lines, count)) < count:
            time.sleep(0.1)
        browse.terminate()
        browse.wait(10)
        readers[0].join()
    finally:
        publisher.terminate()
        publisher.wait(10)
    if status != 0:
        raise SystemExit(f"discovery did not fill its table with {count} servers")
    return measure(count, resolved(browse_lines, count), discovery_lines)


def resolved(browse_lines, count):
    """Port -> when avahi-browse printed its resolution."""
    ports = {}
    for stamp, line in browse_lines:
        fields = line.split(";")
        if fields[0] == "=" and len(fields) >= 9:
            ports.setdefault(int(fields[8]), stamp)
    return ports


def measure(count, browse_ports, discovery_lines):
    start, bursts, memory, pending = None, [], None, []
    for _, line in discovery_lines:
        words = line.split()
        if words[0] == "start":
            start = float(words[1])
        elif words[0] == "burst":
            bursts.append((float(words[1]), float(words[2]), [int(p) for p in pending]))
            pending = []
        elif words[0] == "memory":
            memory = int(words[1])
        elif m := ADDED.match(line):
            pending.append(m.group(1))
    ticks = [b for b in bursts if b[2]]
    table_ports = {port: burst_start for burst_start, _, ports in ticks for port in ports}
    late = 0
    for port, stamp in browse_ports.items():
        first_tick = start + TICK * math.ceil((stamp - start) / TICK)
        if table_ports.get(port, math.inf) > first_tick + 1.0:
            late += 1
    last_tick = max(table_ports.values())
    worst = max(ticks, key=lambda b: b[1] / len(b[2]))
    return {
        "browse": max(browse_ports.values()) - start,
        "table": last_tick - start,
        "ticks": len(ticks),
        "late": late,
        "missing": count - len(browse_ports),
        "burst": max(b[1] for b in ticks),
        "per100": 100 * worst[1] / len(worst[2]),
        "memory": memory,
    }


rows = []
for count in counts:
    results = [one_run(count, run) for run in range(RUNS)]
    for r in results:
        rows.append(
            f"| {count} | {r['browse']:.2f} s | {r['table']:.2f} s | {r['ticks']} | "
            f"{r['late']} | {r['burst']:.1f} ms | {r['per100']:.1f} ms | "
            f"{r['memory']} B ({r['memory'] / count:.0f} B each) |")

table = "\n".join([
    "| servers | avahi-browse resolved all | table held all | ticks that added | "
    "servers later than the first tick after resolution | longest burst | "
    "burst per 100 servers (worst tick) | table memory |",
    "|---|---|---|---|---|---|---|---|",
    *rows])
with open(out_file, "w") as f:
    f.write(table + "\n")
print(table)
