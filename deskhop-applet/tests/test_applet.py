#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed applet run by hand, as a user runs it.

Under testing/with-xvfb and with-atspi: xdotool presses the panel icon with
buttons 1 and 3 and the menu entries at their place on the screen; AT-SPI
reads the menus. The client is a recording stand-in on PATH; the profile and
preference files are written in a temporary HOME as the client writes them.
The Discovery group runs under testing/with-avahi-testnet too."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as at  # noqa: E402
import processes  # noqa: E402
from tray_probe import xdotool  # noqa: E402
import pyatspi  # noqa: E402

APPLET = os.path.join(os.environ["SUITE_STAGE"], "bin", "deskhop-applet")
STANDIN = os.environ["DESKHOP_STANDIN"]
SOCKET_HOST = os.environ.get("DESKHOP_SOCKET_HOST", "")
DEADLINE = 20
# Seconds: longer than the 500 ms within which a closed menu opens the main window.
SETTLE = 0.7


def point_at(accessible):
    x, y, w, h = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", str(x + w // 2), str(y + h // 2))
    time.sleep(0.2)


def click_at(accessible, button):
    point_at(accessible)
    xdotool("click", str(button))


class AppletTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="deskhop-applet-test.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.home = os.path.join(self.dir, "home")
        self.client = os.path.join(self.home, ".deskhop")
        self.bin = os.path.join(self.dir, "bin")
        self.record = os.path.join(self.dir, "record")
        os.makedirs(self.bin)
        os.makedirs(self.home)
        os.symlink(STANDIN, os.path.join(self.bin, "deskhop"))
        self.env = dict(os.environ, HOME=self.home, DESKHOP_STANDIN_RECORD=self.record,
                        PATH=self.bin + os.pathsep + os.environ["PATH"])

    def profile(self, file, keys):
        os.makedirs(self.client, exist_ok=True)
        path = os.path.join(self.client, file)
        with open(path, "w") as out:
            out.write("[deskhop]\n" + keys)
        return path

    def preferences(self, text):
        os.makedirs(self.client, exist_ok=True)
        with open(os.path.join(self.client, "deskhop.pref"), "w") as out:
            out.write(text)

    def start(self, *args, env=None, title="Panel"):
        process = subprocess.Popen([APPLET, *args], env=env or self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, process)
        self.process = process
        if title is None:
            return process
        self.window = xdotool("search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()[0]
        self.app = at.wait_for(self.application, what="the applet on the accessibility bus")
        return process

    def stop(self, process):
        if process.poll() is None and getattr(self, "process", None) is process:
            xdotool("key", "Escape")  # no grab of an open menu outlives the applet
        processes.stop(process, DEADLINE)
        out, err = process.communicate()
        for fault in () if err is None else ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error", "CRITICAL"):
            self.assertNotIn(fault, err)

    def application(self):
        """This test's applet, not one an earlier test left on the bus."""
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:  # one that has gone answers nothing
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                pass
        return None

    def icon(self):
        return at.find(self.app, pyatspi.ROLE_ICON)

    def press_icon(self, button, repeat=1):
        x, y, w, h = self.icon().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + w // 2), str(y + h // 2))
        time.sleep(0.2)
        xdotool("click", "--repeat", str(repeat), "--delay", "80", str(button))

    def shown_menu(self, containing):
        """The open menu holding an entry named `containing`."""
        def look():
            for window in at.children(self.app):
                if at.role(window) != pyatspi.ROLE_WINDOW:
                    continue
                if not window.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                for menu in at.children(window):
                    if containing in at.menu_items(menu):
                        return menu
            return None
        return at.wait_for(look, DEADLINE, what=f"a menu with {containing!r}")

    def no_menu_shown(self):
        for window in at.children(self.app):
            if at.role(window) == pyatspi.ROLE_WINDOW and window.getState().contains(pyatspi.STATE_SHOWING):
                return False
        return True

    @staticmethod
    def read(menu):
        """Top-level entries: "Group (n)[a|b]" for a submenu, "-" for a separator."""
        lines = []
        for node in at.children(menu):
            if at.role(node) == pyatspi.ROLE_SEPARATOR:
                lines.append("-")
            elif at.role(node) == pyatspi.ROLE_MENU:
                lines.append(at.name(node) + "[" + "|".join(at.name(c) for c in at.children(node)) + "]")
            else:
                lines.append(at.name(node))
        return lines

    def entry(self, menu, group, name):
        """Opens the submenu `group` (if any) by pointing at it; returns the entry."""
        if group:
            submenu = at.find(menu, pyatspi.ROLE_MENU, group)
            point_at(submenu)
            item = at.find(submenu, pyatspi.ROLE_MENU_ITEM, name)
            # Entries of an open submenu have a place, though GTK+ does not
            # mark them showing.
            at.wait_for(lambda: item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0] > 0,
                        what=f"the submenu {group!r} to open")
            time.sleep(0.3)
            return item
        return at.find(menu, pyatspi.ROLE_MENU_ITEM, name)

    def wait_for_record(self):
        at.wait_for(lambda: os.path.exists(self.record), DEADLINE, what="the client to start")
        with open(self.record, "rb") as record:
            fields = record.read().split(b"\0")[:-1]
        os.unlink(self.record)
        return [f.decode() for f in fields[2:]]  # after the folder and "deskhop"

    def assert_no_record(self):
        time.sleep(SETTLE)
        self.assertFalse(os.path.exists(self.record), "the client was started")


class ConnectionMenu(AppletTest):
    def test_menu_from_profiles_and_each_button_on_an_entry(self):
        office = self.profile("my office.deskhop", "name=Office_PC\ngroup=Work\nprotocol=RDP\n")
        self.profile("lab.deskhop", "name=Lab VNC\ngroup=Lab\nprotocol=VNC\nssh_enabled=true\n")
        self.profile("loose.deskhop", "name=Loose <b>end</b>\n")
        self.profile("broken.deskhop", "\x01[[[\n")
        self.preferences("[deskhop_pref]\ngroups=Work\n")
        self.start()
        self.press_icon(1)
        menu = self.shown_menu("Quick Connect")
        self.assertEqual(self.read(menu), ["Work (1)[Office_PC]", "Lab (1)[Lab VNC]", "Loose <b>end</b>",
                                           "-", "Quick Connect"])
        time.sleep(SETTLE)
        click_at(self.entry(menu, None, "Quick Connect"), 1)
        self.assertEqual(self.wait_for_record(), ["-q"])

        for button, mode in ((3, "-e"), (1, "-c"), (2, "-c")):
            self.press_icon(1)
            menu = self.shown_menu("Quick Connect")
            time.sleep(SETTLE)
            click_at(self.entry(menu, "Work (1)", "Office_PC"), button)
            self.assertEqual(self.wait_for_record(), [mode, office])
            if self.shown_menu_or_none():
                xdotool("key", "Escape")

    def shown_menu_or_none(self):
        try:
            return self.shown_menu("Quick Connect") if not self.no_menu_shown() else None
        except TimeoutError:
            return None

    def test_single_press_leaves_the_menu_open_a_double_press_opens_the_main_window(self):
        self.start()
        self.press_icon(1)
        self.shown_menu("Quick Connect")
        self.assert_no_record()
        self.assertFalse(self.no_menu_shown())
        xdotool("key", "Escape")
        at.wait_for(self.no_menu_shown, what="the menu to close")
        self.assert_no_record()

        self.press_icon(1, repeat=2)
        self.assertEqual(self.wait_for_record(), [])
        at.wait_for(self.no_menu_shown, what="the menu to close")

    def test_right_button_verbs_toggle_and_no_connection_menu(self):
        self.preferences("[main]\nkept=yes\n[deskhop_pref]\ngroups=A\n")
        self.start()
        self.press_icon(3)
        popup = self.shown_menu("Preferences")
        self.assertEqual(self.read(popup), ["Open Main Window", "Preferences", "About", "-",
                                            "Enable Service Discovery"])
        shown = [w for w in at.children(self.app)
                 if at.role(w) == pyatspi.ROLE_WINDOW and w.getState().contains(pyatspi.STATE_SHOWING)]
        self.assertFalse([w for w in shown if "Quick Connect" in at.menu_items(w)],
                         "the right button built the connection menu")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_MENU_ITEM, "Preferences"), 1)
        self.assertEqual(self.wait_for_record(), ["-p", "3"])

        self.press_icon(3)
        popup = self.shown_menu("Open Main Window")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_MENU_ITEM, "Open Main Window"), 1)
        self.assertEqual(self.wait_for_record(), [])

        self.press_icon(3)
        popup = self.shown_menu("Enable Service Discovery")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_CHECK_MENU_ITEM, "Enable Service Discovery"), 1)
        pref = os.path.join(self.client, "deskhop.pref")
        def saved():
            with open(pref) as file:
                return "applet_enable_avahi=true" in file.read()
        at.wait_for(saved, what="the toggle saved")
        with open(pref) as file:
            text = file.read()
        self.assertIn("kept=yes", text)
        self.assertIn("groups=A", text)

        self.press_icon(3)
        popup = self.shown_menu("About")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_MENU_ITEM, "About"), 1)
        about = at.find_frame("About Deskhop Applet")
        self.assertIn("Deskhop Applet 0.6.0", at.labels(about))

    def test_names_wider_than_any_window_are_shown_whole_to_readers(self):
        # Thousands of characters make a menu wider than X allows a window.
        long = "G" * 5000
        for keys, group, name in ((f"name=short\ngroup={long}\n", f"{long} (1)", "short"),
                                  (f"name={long}\ngroup=Lab\n", "Lab (1)", long),
                                  (f"name={long}\n", None, long)):
            with self.subTest(keys=keys[:30]):
                self.profile("long.deskhop", keys)
                process = self.start()
                self.press_icon(1)
                menu = self.shown_menu("Quick Connect")
                self.assertEqual(self.read(menu)[0], f"{group}[{name}]" if group else name)
                time.sleep(SETTLE)
                self.entry(menu, group, name)
                time.sleep(SETTLE)
                self.assertIsNone(process.poll(), "the applet ended")
                self.stop(process)

    def test_tooltip_of_a_long_server_text_fits_the_screen(self):
        # Tens of thousands of characters made a tooltip many screens tall,
        # and more ended the applet with an X error; so did hundreds of
        # line breaks (escaped in the profile) within its first characters.
        for server in ("host " * 4000, "host\\n" * 500):
            with self.subTest(server=server[:10]):
                self.profile("far.deskhop", "name=Far\nserver=" + server + "\n")
                self.tooltip_fits_the_screen()

    def tooltip_fits_the_screen(self):
        self.start()
        self.press_icon(1)
        menu = self.shown_menu("Quick Connect")
        time.sleep(SETTLE)
        point_at(self.entry(menu, None, "Far"))
        xdotool("mousemove_relative", "2", "2")  # a motion within the entry brings the tooltip

        def geometry(id):
            out = xdotool("getwindowgeometry", id)
            x, y = (int(n) for n in out.split("Position:")[1].split()[0].split(","))
            width, height = (int(n) for n in out.split("Geometry:")[1].split()[0].split("x"))
            return x, y, width, height

        def shown_windows():
            # The panel, the menu and the tooltip (which is on no accessibility
            # bus); not the 10 x 10 helper GTK keeps off the screen for grabs.
            ids = xdotool("search", "--onlyvisible", "--pid", self.process.pid).split()
            shown = [geometry(id) for id in ids if geometry(id) != (-100, -100, 10, 10)]
            return shown if len(shown) >= 3 else None
        screen = [int(n) for n in xdotool("getdisplaygeometry").split()]
        for x, y, width, height in at.wait_for(shown_windows, what="the tooltip"):
            self.assertTrue(0 <= x and x + width <= screen[0] and 0 <= y and y + height <= screen[1],
                            (x, y, width, height))
        self.assertIsNone(self.process.poll(), "the applet ended")
        self.stop(self.process)

    def test_started_with_a_standard_descriptor_closed(self):
        # Left closed by whoever started the applet, its number went to the
        # display's connection, and the first line printed or logged went
        # into that: the display waited for the rest of what it took for a
        # request, and no menu came. Standard output gets the failed start of
        # discovery, standard error the FIFO refused while the menu is made.
        self.profile("real.deskhop", "name=Real\n")
        os.mkfifo(os.path.join(self.client, "pipe.deskhop"))
        self.preferences("[deskhop_pref]\napplet_enable_avahi=true\n")
        env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/deskhop-applet-test")
        for closed in (1, 2):
            with self.subTest(closed=closed):
                process = subprocess.Popen(["/bin/sh", "-c", f'exec "$0" {closed}>&-', APPLET], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(self.stop, process)
                self.process = process
                xdotool("search", "--sync", "--onlyvisible", "--name", "^Panel$")
                self.app = at.wait_for(self.application, what="the applet on the accessibility bus")
                self.press_icon(1)
                self.assertEqual(self.read(self.shown_menu("Quick Connect")), ["Real", "-", "Quick Connect"])
                self.stop(process)

    def test_german_catalogue(self):
        self.start(env=dict(self.env, LANGUAGE="de"))
        self.press_icon(3)
        popup = self.shown_menu("Einstellungen")
        self.assertEqual(self.read(popup), ["Hauptfenster öffnen", "Einstellungen", "Info", "-",
                                            "Dienste im Netz suchen"])
        xdotool("key", "Escape")
        at.wait_for(self.no_menu_shown, what="the menu to close")
        time.sleep(SETTLE)
        self.press_icon(1)
        self.assertEqual(self.read(self.shown_menu("Schnellverbindung")), ["-", "Schnellverbindung"])


class PanelForms(AppletTest):
    def geometry(self):
        out = xdotool("getwindowgeometry", self.window)
        size = out.split("Geometry:")[1].split()[0]
        return tuple(int(n) for n in size.split("x"))

    def test_horizontal_vertical_and_thin_panels(self):
        for args, window, icon in ((["--size=32"], (240, 32), (32, 32)),
                                   (["--orient=right", "--size=40"], (40, 240), (40, 40)),
                                   (["--orient=up", "--size=9"], (240, 9), None)):
            with self.subTest(args=args):
                process = self.start(*args)
                self.assertEqual(self.geometry(), window)
                size = at.wait_for(lambda: at.image_size(self.icon()) if icon is None or
                                   at.image_size(self.icon()) == icon else None, what="the icon size")
                if icon is None:
                    self.assertLessEqual(max(size), 0, "a 9-pixel panel leaves the icon empty")
                else:
                    self.assertEqual(size, icon)
                self.stop(process)

    def test_plugs_into_a_socket(self):
        host = subprocess.Popen([SOCKET_HOST], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, host)
        socket = host.stdout.readline().split()[1]
        self.start(f"--socket-id={socket}", title="Socket host")
        self.assertEqual(host.stdout.readline().strip(), "plugged")
        # A plug is not on the accessibility bus: the icon is where the socket is.
        xdotool("mousemove", "--window", self.window, "8", "8")
        time.sleep(0.2)
        xdotool("click", "1")
        self.shown_menu("Quick Connect")
        xdotool("key", "Escape")
        self.process.terminate()
        self.assertEqual(host.stdout.readline().strip(), "unplugged")

    def test_socket_that_names_no_window_is_refused(self):
        # The id of a socket whose host has gone: a plug into it would wait,
        # unseen, for ever.
        host = subprocess.Popen([SOCKET_HOST], stdout=subprocess.PIPE, text=True)
        socket = host.stdout.readline().split()[1]
        processes.stop(host, DEADLINE)
        host.communicate()
        done = subprocess.run([APPLET, f"--socket-id={socket}"], env=self.env, capture_output=True,
                              text=True, timeout=DEADLINE)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(f"no window has the id {socket}", done.stderr)
        self.assertTrue(done.stderr.endswith("Cannot initialize bonobo.\n"), done.stderr)

    def test_command_line_faults(self):
        cases = [
            (["--no-such-option"], "Cannot parse arguments: Unknown option --no-such-option.\n"),
            (["--oaf-ior-fd=99"], "Cannot initialize bonobo.\n"),
            (["--orient=sideways"], "Cannot initialize bonobo.\n"),
            (["--socket-id=window"], "Cannot initialize bonobo.\n"),
            (["--oaf-activate-iid=OAFIID:Other_Factory"], "not OAFIID:Other_Factory"),
            (["--oaf-applet-iid=OAFIID:Deskhop_Applet_Other"], "does not build OAFIID:Deskhop_Applet_Other"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = subprocess.run([APPLET, *args], env=self.env, capture_output=True, text=True,
                                      timeout=DEADLINE)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
                if message.endswith("\n"):
                    self.assertTrue(done.stderr.endswith(message), done.stderr)

    def test_activation_reply_on_its_descriptor(self):
        read, write = os.pipe()
        process = subprocess.Popen([APPLET, f"--oaf-ior-fd={write}",
                                    "--oaf-activate-iid=OAFIID:Deskhop_Applet_Factory"],
                                   env=self.env, pass_fds=(write,), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, process)
        os.close(write)
        with os.fdopen(read) as reply:
            self.assertEqual(reply.readline(), f"IOR:deskhop-applet:{process.pid}\n")
        xdotool("search", "--sync", "--onlyvisible", "--name", "^Panel$")

    def test_activation_reply_on_standard_output_leaves_it_open(self):
        # Discovery switched on without a daemon: its message follows the reply.
        self.preferences("[deskhop_pref]\napplet_enable_avahi=true\n")
        env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/deskhop-applet-test")
        process = self.start("--oaf-ior-fd=1", env=env)
        self.assertEqual(process.stdout.readline(), f"IOR:deskhop-applet:{process.pid}\n")
        self.assertTrue(process.stdout.readline().startswith("Failed to create client: "))


class Discovery(AppletTest):
    def test_discovered_servers_in_the_menu_and_the_toggle(self):
        peer = os.environ["AVAHI_TESTNET_PEER"]
        host = os.environ["AVAHI_TESTNET_PEER_HOST"] + ".local"
        publisher = subprocess.Popen([peer, "avahi-publish", "-s", "Office Desk", "_rfb._tcp", "5901"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (publisher.terminate(), publisher.wait()))
        self.preferences("[deskhop_pref]\napplet_enable_avahi=true\n")
        self.start()
        server = f"{host}:5901"

        def menu_with_server():
            self.press_icon(1)
            menu = self.shown_menu("Quick Connect")
            if f"Discovered (1)[{server}]" in self.read(menu):
                return menu
            xdotool("key", "Escape")
            time.sleep(1)
            return None
        menu = at.wait_for(menu_with_server, 40, interval=0.5, what="the discovered server")
        time.sleep(SETTLE)
        click_at(self.entry(menu, "Discovered (1)", server), 3)
        self.assertEqual(self.wait_for_record(), ["-n", "-s", server, "-t", "VNC"])

        # A menu opened one second after a server is published lists it: not
        # at a later tick. (Published: the peer's daemon has announced it.)
        late = subprocess.Popen([peer, "avahi-publish", "-s", "Late Desk", "_rfb._tcp", "5902"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(lambda: (late.terminate(), late.wait()))
        while not (line := late.stdout.readline()).startswith("Established"):
            self.assertTrue(line, "avahi-publish ended without publishing")
        time.sleep(1.0)
        self.press_icon(1)
        self.assertEqual(self.read(self.shown_menu("Quick Connect"))[0],
                         f"Discovered (2)[{server}|{host}:5902]")
        xdotool("key", "Escape")
        at.wait_for(self.no_menu_shown, what="the menu to close")

        # Switched off: the submenu is gone at once, and the choice is saved.
        time.sleep(SETTLE)
        self.press_icon(3)
        popup = self.shown_menu("Enable Service Discovery")
        time.sleep(SETTLE)
        click_at(at.find(popup, pyatspi.ROLE_CHECK_MENU_ITEM, "Enable Service Discovery"), 1)
        at.wait_for(self.no_menu_shown, what="the popup to close")
        time.sleep(SETTLE)
        self.press_icon(1)
        self.assertEqual(self.read(self.shown_menu("Quick Connect")), ["-", "Quick Connect"])
        with open(os.path.join(self.client, "deskhop.pref")) as pref:
            self.assertIn("applet_enable_avahi=false", pref.read())

    def menu_reads(self, *expected):
        """Until the connection menu reads as one of `expected`."""
        def look():
            self.press_icon(1)
            lines = self.read(self.shown_menu("Quick Connect"))
            xdotool("key", "Escape")
            at.wait_for(self.no_menu_shown, what="the menu to close")
            if lines in expected:
                return lines
            time.sleep(1)
            return None
        return at.wait_for(look, 60, interval=0.5, what=f"the menu {expected!r}")

    def test_discovery_carries_on_after_the_daemon_restarts(self):
        peer = os.environ["AVAHI_TESTNET_PEER"]
        host = os.environ["AVAHI_TESTNET_PEER_HOST"] + ".local"
        daemon = os.environ["AVAHI_TESTNET_DAEMON"]

        def publish(name, port):
            publisher = subprocess.Popen([peer, "avahi-publish", "-s", name, "_rfb._tcp", str(port)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (publisher.terminate(), publisher.wait()))
        publish("Office Desk", 5901)
        self.preferences("[deskhop_pref]\napplet_enable_avahi=true\n")
        self.start()
        first, later = f"{host}:5901", f"{host}:5931"
        self.menu_reads([f"Discovered (1)[{first}]", "-", "Quick Connect"])

        # The daemon goes (an upgrade restarts it): what it reported goes too.
        self.addCleanup(subprocess.run, [daemon, "start"])
        subprocess.run([daemon, "stop"], check=True)
        self.menu_reads(["-", "Quick Connect"])
        # Back again, with a server published since: both are listed, the
        # toggle untouched.
        subprocess.run([daemon, "start"], check=True)
        publish("After Restart", 5931)
        self.menu_reads([f"Discovered (2)[{first}|{later}]", "-", "Quick Connect"],
                        [f"Discovered (2)[{later}|{first}]", "-", "Quick Connect"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
