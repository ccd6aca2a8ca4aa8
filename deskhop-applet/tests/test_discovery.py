#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Discovery against real Avahi daemons on a two-host test network.

Runs inside testing/with-avahi-testnet: this host browses, the peer publishes with
avahi-publish, and avahi-browse on this host is the reference for what the
table must hold. The discovery object runs in a small driver program that
takes commands on standard input and prints the table on request. The tests
step discovery through the driver's tick command, which runs the poll step at
once; one test keeps only the real 5-second timer, one only the watch on the
daemon's connection."""
import os
import queue
import re
import subprocess
import sys
import threading
import time
import unittest

WATCH = os.environ["DESKHOP_DISCOVERY_WATCH"]
PUBLISH_MANY = os.environ["DESKHOP_PUBLISH_MANY"]
PEER = os.environ["AVAHI_TESTNET_PEER"]
PEER_HOST = os.environ["AVAHI_TESTNET_PEER_HOST"] + ".local"
DAEMON = os.environ["AVAHI_TESTNET_DAEMON"]
RFB = "_rfb._tcp"
# Generous: a resolution on a busy machine, or the real 5-second timer.
DEADLINE = 40
SANITIZER_FAULTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error")


def found(name):
    return f"(deskhop-applet avahi-browser) Found service '{name}' of type '{RFB}' in domain 'local'"


def removed(name):
    return f"(deskhop-applet avahi-browser) Removed service '{name}' of type '{RFB}' in domain 'local'"


def added(value):
    return f"(deskhop-applet avahi-resolver) Added service '{value}'"


def entry(name, port):
    return f"{name},{RFB},local", f"{PEER_HOST}:{port}"


def unescape(text):
    """avahi-browse -p writes \\DDD (a decimal byte) and \\C for special characters."""
    raw = re.sub(rb"\\(\d{3}|.)",
                 lambda m: bytes([int(m.group(1))]) if m.group(1).isdigit() else m.group(1),
                 text.encode())
    return raw.decode()


def resolved():
    """What avahi-browse resolves on this host: (key, value, protocol, interface) for each answer."""
    # "All for now" can be long in coming on a busy machine: what it printed
    # by then is the answer, and callers that wait ask again.
    browse = subprocess.Popen(["avahi-browse", "-r", "-p", "-t", "-k", RFB], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    try:
        out, _ = browse.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        browse.kill()
        out, _ = browse.communicate()
    answers = []
    for line in out.splitlines():
        fields = line.split(";")
        if fields[0] == "=" and len(fields) >= 9:
            answers.append((f"{unescape(fields[3])},{fields[4]},{fields[5]}",
                            f"{fields[6]}:{fields[8]}", fields[2], fields[1]))
    return answers


def reference():
    """What avahi-browse resolves on this host, as table entries."""
    return {key: value for key, value, *_ in resolved()}


def wait_until(probe, what):
    deadline = time.monotonic() + DEADLINE
    while True:
        result = probe()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.5)


class Publisher:
    """One avahi-publish on the peer; stopping it withdraws the service."""

    def __init__(self, name, port, service_type=RFB):
        # The peer wrapper execs down to avahi-publish, so this pid is its own.
        self.process = subprocess.Popen([PEER, "avahi-publish", "-s", name, service_type, str(port)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Watch:
    """The driver: discovery in a main loop, commanded line by line."""

    def __init__(self, ticks_only=True, options=()):
        self.ticks_only = ticks_only
        self.process = subprocess.Popen([WATCH] + (["--ticks-only"] if ticks_only else list(options)),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.printed = []  # every line discovery printed, in order
        self.stderr = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines.put),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.stderr.append),
                         daemon=True).start()

    @staticmethod
    def _read(stream, put):
        for line in stream:
            put(line.rstrip("\n"))
        put(None)

    def _next(self):
        line = self.lines.get(timeout=DEADLINE)
        if line is None:
            raise AssertionError("the driver ended early: " +
                                 "\n".join(line for line in self.stderr if line is not None))
        return line

    def command(self, command):
        """Runs a command; returns the lines it answered with, keeping discovery's own."""
        return self.commands(command)[0]

    def commands(self, *commands):
        """Sends the commands at once, so that the driver runs them in one go
        before anything it left for idle; returns each one's answer."""
        self.process.stdin.write("".join(command + "\n" for command in commands))
        answers = []
        for command in commands:
            answer = []
            while (line := self._next()) != "ok " + command:
                if line.startswith(("(deskhop-applet", "Failed")):
                    self.printed.append(line)
                else:
                    answer.append(line)
            answers.append(answer)
        return answers

    def table(self):
        return dict(line[len("entry "):].split("\t", 1)
                    for line in self.command("table") if line.startswith("entry "))

    def descriptors(self):
        return int(self.command("descriptors")[0].split()[1])

    def tick(self):
        self.command("tick")

    def wait_for_table(self, expected):
        """Until the table is `expected`, ticking first unless the real timer runs."""
        def probe():
            if self.ticks_only:
                self.tick()
            return self.table() == expected
        wait_until(probe, "table")
        return self.table()

    def wait_for_printed(self, line):
        def probe():
            # Any command collects what discovery printed meanwhile.
            self.tick() if self.ticks_only else self.table()
            return line in self.printed
        return wait_until(probe, line)

    def new_printed(self, since):
        return self.printed[since:]

    def free(self):
        """Frees the object; the driver must end cleanly, without sanitizer findings."""
        self.process.stdin.write("free\n")
        self.process.stdin.close()
        while self.lines.get(timeout=DEADLINE) is not None:
            pass
        status = self.process.wait(DEADLINE)
        return status, "\n".join(line for line in self.stderr if line is not None)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (OSError, ValueError):
                pass


class DiscoveryTest(unittest.TestCase):
    def publish(self, name, port, service_type=RFB):
        """Publishes on the peer until the test ends (or stop())."""
        publisher = Publisher(name, port, service_type)
        self.addCleanup(publisher.stop)
        return publisher

    def watch(self, ticks_only=True, options=()):
        watch = Watch(ticks_only, options)
        self.addCleanup(watch.kill)
        return watch

    def wait_for_reference(self, expected):
        """Until avahi-browse here resolves exactly what the peer publishes."""
        got = wait_until(lambda: reference() == expected, "reference") and expected
        self.assertEqual(got or reference(), expected, "avahi-browse never saw the peer's services")

    def assert_freed_cleanly(self, watch):
        status, stderr = watch.free()
        self.assertEqual(status, 0, stderr)
        for fault in SANITIZER_FAULTS:
            self.assertNotIn(fault, stderr)


class TableFollowsTheNetwork(DiscoveryTest):
    def test_servers_come_and_go_and_a_restart_rebuilds_the_table(self):
        names = {"Office Desk": 5901, "Büro, 2. Stock": 5902, "a,b,c": 5903,
                 "Desk one": 5900, "Desk two": 5900}  # the last two: one host, one port
        publishers = {name: self.publish(name, port) for name, port in names.items()}
        self.publish("web server", 80, "_http._tcp")  # other types are ignored
        self.publish("Office Desk", 22, "_ssh._tcp")
        expected = dict(entry(name, port) for name, port in names.items())
        self.wait_for_reference(expected)

        watch = self.watch()
        idle = watch.descriptors()
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertEqual(sorted(l for l in watch.printed if "Found" in l),
                         sorted(found(name) for name in names))
        self.assertEqual(sorted(l for l in watch.printed if "Added" in l),
                         sorted(added(value) for value in expected.values()))
        self.assertEqual(len(watch.printed), 2 * len(names), watch.printed)

        # A server that leaves, and one that arrives while running.
        mark = len(watch.printed)
        publishers.pop("Office Desk").stop()
        late = self.publish("Late arrival", 5999)
        expected.pop(entry("Office Desk", 0)[0])
        expected.update([entry("Late arrival", 5999)])
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertEqual(reference(), expected)
        self.assertEqual(sorted(watch.new_printed(mark)),
                         sorted([removed("Office Desk"), found("Late arrival"),
                                 added(f"{PEER_HOST}:5999")]))

        # Stop empties the table at once and lets go of the daemon.
        watch.command("stop")
        self.assertEqual(watch.table(), {})
        self.assertEqual(watch.descriptors(), idle)
        late.stop()
        del expected[entry("Late arrival", 0)[0]]
        self.wait_for_reference(expected)

        # Start again: the table comes back from the network alone.
        mark = len(watch.printed)
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertIn(found("Desk two"), watch.new_printed(mark))
        self.assertNotIn(found("Late arrival"), watch.new_printed(mark))
        self.assert_freed_cleanly(watch)

    def test_the_timer_polls_and_free_while_running_releases_everything(self):
        # Only the real 5-second timer steps discovery: no tick is sent, the
        # daemon's connection is not watched. A server that comes after the
        # start is taken in by the timer alone.
        self.publish("Office Desk", 5901)
        expected = dict([entry("Office Desk", 5901)])
        self.wait_for_reference(expected)
        watch = self.watch(ticks_only=False, options=["--no-follow"])
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.publish("Late arrival", 5999)
        expected.update([entry("Late arrival", 5999)])
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assert_freed_cleanly(watch)

    def test_what_the_daemon_sends_is_taken_in_as_it_comes(self):
        # No timer and no tick: the watch on the daemon's connection alone
        # brings in the servers there at the start and one that comes later.
        self.publish("Office Desk", 5901)
        expected = dict([entry("Office Desk", 5901)])
        self.wait_for_reference(expected)
        watch = self.watch(ticks_only=False, options=["--no-timer"])
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        late = self.publish("Late arrival", 5999)
        expected.update([entry("Late arrival", 5999)])
        self.assertEqual(watch.wait_for_table(expected), expected)
        late.stop()
        del expected[entry("Late arrival", 0)[0]]
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertIn(removed("Late arrival"), watch.printed)

        # The daemon goes: its connection's end is heard at once, and the
        # driver still answers (nothing spins on the closed connection).
        self.addCleanup(subprocess.run, [DAEMON, "start"])
        subprocess.run([DAEMON, "stop"], check=True)
        failure = "(deskhop-applet avahi) Server connection failure: Daemon connection failed"
        self.assertTrue(watch.wait_for_printed(failure), watch.printed)
        self.assertEqual(watch.table(), {})
        # Back again: the new connection is watched, and what it reports
        # comes in without a tick.
        subprocess.run([DAEMON, "start"], check=True)
        self.publish("After restart", 5931)
        expected.update([entry("After restart", 5931)])
        self.wait_for_reference(expected)
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assert_freed_cleanly(watch)

    def test_one_tick_drains_the_whole_burst(self):
        names = {f"Desk {i:02}": 5900 + i for i in range(30)}
        for name, port in names.items():
            self.publish(name, port)
        expected = dict(entry(name, port) for name, port in names.items())
        self.wait_for_reference(expected)
        watch = self.watch()
        watch.command("start")
        # The daemon answers the new browser at once; let its events queue up.
        time.sleep(2)
        watch.tick()
        self.assertEqual(watch.table(), expected)
        self.assert_freed_cleanly(watch)

    def test_a_server_published_again_on_a_new_port_is_followed(self):
        first = self.publish("Office Desk", 5901)
        self.wait_for_reference(dict([entry("Office Desk", 5901)]))
        watch = self.watch()
        watch.command("start")
        self.assertEqual(watch.wait_for_table(dict([entry("Office Desk", 5901)])),
                         dict([entry("Office Desk", 5901)]))
        # Withdrawn and announced again at once, as a restarted server is:
        # the browser hears no removal, only the resolver hears the new port.
        first.stop()
        self.publish("Office Desk", 5911)
        expected = dict([entry("Office Desk", 5911)])
        self.wait_for_reference(expected)
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertIn(added(f"{PEER_HOST}:5911"), watch.printed)
        self.assert_freed_cleanly(watch)


class DaemonComesAndGoes(DiscoveryTest):
    def test_absent_daemon_failed_start_and_lost_connection(self):
        self.publish("Office Desk", 5901)
        expected = dict([entry("Office Desk", 5901)])
        self.wait_for_reference(expected)
        subprocess.run([DAEMON, "stop"], check=True)
        self.addCleanup(subprocess.run, [DAEMON, "start"])

        watch = self.watch()
        idle = watch.descriptors()
        watch.command("start")
        self.assertEqual(watch.printed, ["Failed to create client: Daemon not running"])
        self.assertEqual(watch.table(), {})
        # A failed start stays started: starting again tries nothing, even
        # once the daemon is back.
        subprocess.run([DAEMON, "start"], check=True)
        self.wait_for_reference(expected)
        watch.command("start")
        watch.tick()
        time.sleep(1)
        watch.tick()
        self.assertEqual(watch.table(), {})
        self.assertEqual(len(watch.printed), 1, watch.printed)

        # A stop clears the failed start; the next start works.
        watch.command("stop")
        self.assertEqual(watch.descriptors(), idle)
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)

        # The daemon goes away while running: what it reported goes with it.
        mark = len(watch.printed)
        subprocess.run([DAEMON, "stop"], check=True)
        failure = "(deskhop-applet avahi) Server connection failure: Daemon connection failed"
        self.assertTrue(watch.wait_for_printed(failure), watch.printed)
        self.assertEqual(watch.table(), {})
        watch.tick()
        time.sleep(1)
        watch.tick()
        self.assertEqual(watch.new_printed(mark), [failure])
        # Once it is back, discovery carries on by itself: the servers there
        # before and one published since are listed, each found once.
        subprocess.run([DAEMON, "start"], check=True)
        self.publish("After restart", 5931)
        expected.update([entry("After restart", 5931)])
        self.wait_for_reference(expected)
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assertEqual(sorted(watch.new_printed(mark)),
                         sorted([failure, found("Office Desk"), added(f"{PEER_HOST}:5901"),
                                 found("After restart"), added(f"{PEER_HOST}:5931")]))
        # A second restart is followed the same way.
        mark = len(watch.printed)
        subprocess.run([DAEMON, "stop"], check=True)
        self.assertTrue(watch.wait_for_printed(failure), watch.printed)
        subprocess.run([DAEMON, "start"], check=True)
        self.wait_for_reference(expected)
        self.assertEqual(watch.wait_for_table(expected), expected)
        # The switch off still lets go of everything, even when it comes
        # right as the daemon goes, before a new connection is made.
        mark = len(watch.printed)
        subprocess.run([DAEMON, "stop"], check=True)
        watch.commands("tick", "stop")
        self.assertEqual(watch.new_printed(mark), [failure])
        self.assertEqual(watch.descriptors(), idle)
        self.assertEqual(watch.table(), {})
        # Once it is back, nothing restarts by itself.
        subprocess.run([DAEMON, "start"], check=True)
        self.wait_for_reference(expected)
        watch.tick()
        time.sleep(1)
        watch.tick()
        self.assertEqual(watch.table(), {})
        self.assertEqual(watch.new_printed(mark), [failure])
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        self.assert_freed_cleanly(watch)


class ManyServers(DiscoveryTest):
    # The daemon lets each of its clients hold 1,024 objects (browsers and
    # resolvers among them): more servers than that, from two publishers,
    # since each publisher is held to it too.
    COUNT = 560

    def publish_many(self, run, count=COUNT):
        publisher = subprocess.Popen([PEER, PUBLISH_MANY, str(count), run], stdout=subprocess.PIPE,
                                     text=True)
        self.addCleanup(lambda: (publisher.terminate(), publisher.wait()))
        self.assertEqual(publisher.stdout.readline().strip(), f"established {count}")
        return publisher

    def servers(self, *runs, count=COUNT):
        return dict(entry(f"Bench {run} server {i:03}", 5900 + i) for run in runs for i in range(count))

    def test_every_server_listed_however_many_come_and_go(self):
        self.publish_many("a")
        second = self.publish_many("b")
        watch = self.watch()
        watch.command("start")
        everyone = self.servers("a", "b")
        self.assertEqual(len(watch.wait_for_table(everyone)), len(everyone))
        # Half of them go and come back: each is resolved again.
        second.terminate()
        second.wait()
        self.assertEqual(len(watch.wait_for_table(self.servers("a"))), self.COUNT)
        self.publish_many("b")
        self.assertEqual(len(watch.wait_for_table(everyone)), len(everyone))
        self.assertEqual([line for line in watch.printed if "Failed" in line], [])
        self.assert_freed_cleanly(watch)

    def test_a_daemon_granting_few_objects(self):
        # This host's daemon set to grant a client fewer objects than there
        # are servers, or none beyond the browser.
        conf = os.path.join(os.environ["AVAHI_TESTNET_DIR"], "a", "avahi.conf")
        with open(conf) as f:
            original = f.read()

        def restore():
            subprocess.run([DAEMON, "stop"], check=True)
            with open(conf, "w") as f:
                f.write(original)
            subprocess.run([DAEMON, "start"], check=True)
        self.addCleanup(restore)
        count = 30
        self.publish_many("f", count)
        everyone = self.servers("f", count=count)
        self.wait_for_reference(everyone)
        for most in (20, 1):
            with self.subTest(most=most):
                subprocess.run([DAEMON, "stop"], check=True)
                with open(conf, "w") as f:
                    f.write(original.replace("[server]\n", f"[server]\nobjects-per-client-max={most}\n"))
                subprocess.run([DAEMON, "start"], check=True)
                watch = self.watch()
                watch.command("start")
                failed = [f"(deskhop-applet avahi-browser) Failed to resolve service '{name.split(',')[0]}': "
                          "Too many objects" for name in everyone]
                if most > 1:
                    # Each is resolved in turn, as others let go of theirs.
                    self.assertEqual(len(watch.wait_for_table(everyone)), count)
                    self.assertEqual([line for line in watch.printed if "Failed" in line], [])
                else:
                    # No resolver can ever be made: each says so.
                    wait_until(lambda: (watch.tick(), set(failed) <= set(watch.printed))[1], "failures")
                    self.assertEqual(sorted(line for line in watch.printed if "Failed" in line), sorted(failed))
                    self.assertEqual(watch.table(), {})
                self.assert_freed_cleanly(watch)


class DualStack(DiscoveryTest):
    """On a dual-stack network (AVAHI_TESTNET_IPV6=1)."""

    def test_listed_once_and_kept_while_one_protocol_has_it(self):
        self.publish("Office Desk", 5901)
        expected = dict([entry("Office Desk", 5901)])
        both = wait_until(lambda: {p for _, _, p, _ in resolved()} == {"IPv4", "IPv6"}, "both")
        self.assertTrue(both, resolved())
        self.assertEqual(reference(), expected)

        watch = self.watch()
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)
        watch.tick()
        self.assertEqual(watch.printed, [found("Office Desk"), added(expected[entry("Office Desk", 0)[0]])])

        # IPv6 goes away on this host's end: the browser removes the service
        # on that protocol; its one entry stays, as IPv4 still has it.
        subprocess.run(["sysctl", "-q", "-w",
                        f"net.ipv6.conf.{os.environ['AVAHI_TESTNET_INTERFACE']}.disable_ipv6=1"],
                       check=True)
        self.assertTrue(watch.wait_for_printed(removed("Office Desk")), watch.printed)
        watch.tick()
        self.assertEqual(watch.table(), expected)
        self.assertEqual(watch.printed[2:], [removed("Office Desk")])
        self.assertEqual({p for _, _, p, _ in resolved()}, {"IPv4"})
        self.assert_freed_cleanly(watch)


class TwoInterfaces(DiscoveryTest):
    """Both hosts also joined by a second link, as by Ethernet beside Wi-Fi."""

    def setUp(self):
        first = os.environ["AVAHI_TESTNET_INTERFACE"]
        self.first, self.second = first, "dh2" + first[-1]
        peer_first = os.environ["AVAHI_TESTNET_PEER_INTERFACE"]
        peer_second = "dh2" + peer_first[-1]
        testnet = os.environ["AVAHI_TESTNET_DIR"]
        with open(os.path.join(testnet, "b", "netns")) as f:
            peer_netns = f.read().strip()
        subprocess.run(["ip", "link", "add", self.second, "type", "veth", "peer", "name", peer_second,
                        "netns", peer_netns], check=True)
        subprocess.run(["ip", "addr", "add", "10.76.0.1/24", "dev", self.second], check=True)
        subprocess.run([PEER, "ip", "addr", "add", "10.76.0.2/24", "dev", peer_second], check=True)
        subprocess.run([PEER, "ip", "link", "set", peer_second, "up"], check=True)
        # Both daemons serve both links; the second stays down on this host
        # until the test brings it up.
        for side, interfaces in (("a", (first, self.second)), ("b", (peer_first, peer_second))):
            subprocess.run([DAEMON, "stop", side], check=True)
            conf = os.path.join(testnet, side, "avahi.conf")
            with open(conf) as f:
                text = f.read()
            with open(conf, "w") as f:
                f.write(text.replace(f"allow-interfaces={interfaces[0]}\n",
                                     f"allow-interfaces={','.join(interfaces)}\n"))
            subprocess.run([DAEMON, "start", side], check=True)

    def link(self, interface, state):
        subprocess.run(["ip", "link", "set", interface, state], check=True)

    def announced_on(self):
        return {interface for *_, interface in resolved()}

    def test_listed_while_any_link_announces_it(self):
        first = self.publish("Office Desk", 5901)
        expected = dict([entry("Office Desk", 5901)])
        self.wait_for_reference(expected)
        watch = self.watch()
        watch.command("start")
        self.assertEqual(watch.wait_for_table(expected), expected)

        # Plugged in: the same server on the second link is no new entry.
        self.link(self.second, "up")
        both = {self.first, self.second}
        self.assertEqual(wait_until(lambda: self.announced_on() == both, "both links") and both,
                         both, resolved())
        watch.tick()
        self.assertEqual(watch.table(), expected)
        self.assertEqual(watch.printed, [found("Office Desk"), added(expected[entry("Office Desk", 0)[0]])])

        # The link it was first found on goes: still listed from the other.
        self.link(self.first, "down")
        self.assertTrue(watch.wait_for_printed(removed("Office Desk")), watch.printed)
        watch.tick()
        self.assertEqual(watch.table(), expected)
        self.assertEqual(self.announced_on(), {self.second})

        # Restarted on a new port, heard over the link that is left.
        first.stop()
        last = self.publish("Office Desk", 5911)
        expected = dict([entry("Office Desk", 5911)])
        self.wait_for_reference(expected)
        self.assertEqual(watch.wait_for_table(expected), expected)

        # Gone from the last link: gone from the table.
        last.stop()
        self.wait_for_reference({})
        self.assertEqual(watch.wait_for_table({}), {})
        self.assert_freed_cleanly(watch)


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
