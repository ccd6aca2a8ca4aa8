#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The Debian packages, built from a clean copy of the tree and run as
installed, without installing them into this machine.

    packages_test.py

Checks that Build-Depends names where each library and tool the programs'
CMakeLists.txt ask for comes from. Builds the packages with
tools/build-packages.sh (lintian included) into
$SUITE_BUILD/packages, checks that each package holds exactly what
`cmake --install` of its program puts under /usr (man pages compressed, plus
the package's copyright and changelog) and that the programs' files split
into the packages without a gap or an overlap. Then unpacks them with
dpkg-deb -x and, in a private mount and network namespace whose /usr is an
overlay of the unpacked files on the machine's /usr, runs each program from
its system path: hdfgen makes an image, skyhark --help, and the GUI programs
under Xvfb, read over AT-SPI showing their installed images and texts, then
closed. Skips (status 0) where the packaging tools are missing or without
root (mounts and namespaces)."""
import glob
import json
import os
import re
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get("SUITE_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
TESTING = os.environ.get("SUITE_TESTING", os.path.join(SOURCE, "testing"))
sys.path.insert(0, TESTING)
import processes  # noqa: E402
PROGRAMS = ["hdfgen", "skyhark", "keysweep", "xfce4-seekstrip-plugin", "deskhop-applet"]
PACKAGING_TOOLS = ["dpkg-buildpackage", "dpkg-source", "dpkg-deb", "dh", "lintian"]
DEADLINE = 30
# Seconds for each phase: the package build with lintian, then the runs (the
# test's own limit is 900).
BUILD_TIME_LIMIT = 500
RUN_TIME_LIMIT = 300
# Inside the namespace: the packaged files, read from the unpacked tree.
PACKAGED = set()

checks = 0
failures = []


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr, flush=True)
    return condition


def check_eq(what, expected, actual):
    return check(expected == actual, "%s: expected %r, got %r" % (what, expected, actual))


def run(*args, **kwargs):
    kwargs.setdefault("timeout", DEADLINE)
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


def files_below(folder):
    """Every file and link below folder, as paths from /."""
    found = set()
    for top, _, names in os.walk(folder):
        for name in names:
            found.add("/" + os.path.relpath(os.path.join(top, name), folder))
    return found


def read_list(path):
    with open(path) as f:
        return {line.rstrip("\n") for line in f if line.strip()}


# --- outside: build, file lists, the namespace -------------------------------------------------

def expected_contents(program, manifest):
    """What the package must hold: the program's install, man pages as dh
    compresses them, and the files every Debian package carries."""
    expected = {path + ".gz" if path.startswith("/usr/share/man/") else path for path in manifest}
    expected |= {"/usr/share/doc/%s/copyright" % program, "/usr/share/doc/%s/changelog.gz" % program}
    if os.path.exists(os.path.join(SOURCE, "debian", program + ".lintian-overrides")):
        expected.add("/usr/share/lintian/overrides/" + program)
    return expected


def check_contents(out, unpacked):
    manifests = {p: read_list(os.path.join(out, "manifests", p + ".txt")) for p in PROGRAMS}
    everything = read_list(os.path.join(out, "manifests", "all.txt"))
    debs = {os.path.basename(d).split("_")[0]: d for d in glob.glob(os.path.join(out, "*.deb"))}
    os.makedirs(unpacked)
    check_eq("the packages built", sorted(PROGRAMS), sorted(debs))
    for program in PROGRAMS:
        check(manifests[program], "%s installs nothing" % program)
        if program not in debs:
            continue
        folder = os.path.join(unpacked, program)
        result = run("dpkg-deb", "-x", debs[program], folder)
        if not check(result.returncode == 0, "dpkg-deb -x %s: %s" % (program, result.stderr)):
            continue
        contents = files_below(folder)
        expected = expected_contents(program, manifests[program])
        check(contents == expected, "%s: files the package lacks: %s; files it should not hold: %s" % (
            program, sorted(expected - contents), sorted(contents - expected)))
    # Every file of the whole install is in exactly one program's package.
    for i, first in enumerate(PROGRAMS):
        for second in PROGRAMS[i + 1:]:
            both = manifests[first] & manifests[second]
            check(not both, "in both %s and %s: %s" % (first, second, sorted(both)))
    owned = set().union(*manifests.values())
    check(owned == everything, "installed but in no program's package: %s; in a package, not installed: %s"
          % (sorted(everything - owned), sorted(owned - everything)))
    return debs


def build_depends():
    """The package names of debian/control's Build-Depends."""
    field, names = None, set()
    with open(os.path.join(SOURCE, "debian", "control")) as control:
        for line in control:
            if not line.strip():
                break
            if not line[0].isspace():
                field = line.split(":", 1)[0]
                line = line.split(":", 1)[1]
            if field == "Build-Depends":
                for relation in line.split(","):
                    for alternative in relation.split("|"):
                        if alternative.strip():
                            names.add(re.split(r"[\s(\[:]", alternative.strip())[0])
    return names


def owning_package(path):
    found = run("dpkg-query", "-S", os.path.realpath(path)).stdout
    return found.split(":", 1)[0] if found else None


def check_build_depends():
    """Each library a program's CMakeLists.txt asks pkg-config for, and each
    program it runs, comes from a package in Build-Depends (or the compilers'
    build-essential), so a clean chroot builds what this machine builds."""
    declared = build_depends()
    for program in PROGRAMS:
        for listing in glob.glob(os.path.join(SOURCE, program, "**", "CMakeLists.txt"), recursive=True):
            if "/tests/" in listing:
                continue
            with open(listing) as f:
                text = f.read()
            needs = []
            for call in re.findall(r"pkg_check_modules\(([^)]*)\)", text):
                for module in call.split("IMPORTED_TARGET", 1)[-1].split():
                    module = re.split(r"[<>=]", module)[0]
                    directory = run("pkg-config", "--variable=pcfiledir", module).stdout.strip()
                    needs.append((module, os.path.join(directory, module + ".pc")))
            for tool in re.findall(r"find_program\(\w+ (\S+)", text):
                needs.append((tool, shutil.which(tool) or tool))
            for what, path in needs:
                package = owning_package(path)
                check(package in declared, "%s: %s comes from %s, which Build-Depends does not name"
                      % (os.path.relpath(listing, SOURCE), what, package))


def run_inside(merged, results):
    """This script with --inside, in a private mount and network namespace
    whose /usr shows the unpacked packages over the machine's own, under a
    private X server and accessibility bus."""
    script = r"""
set -e
# No traffic of the kernel's own on the links below.
echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6
echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6
ip link set lo up
# skyhark's capture device, and the end that sends it frames.
ip link add wlan0 type veth peer name inject0
ip link set inject0 up
mount -t overlay desktop-suite-packages -o "lowerdir=$1/usr:/usr" /usr
exec "$2/with-xvfb" "$2/with-atspi" /usr/bin/python3 "$3" --inside "$4" "$1"
"""
    # The helpers stop what runs under them before this process gives up.
    env = dict(os.environ, WITH_TIMEOUT=str(RUN_TIME_LIMIT - 20))
    return subprocess.run(["unshare", "--mount", "--net", "--propagation", "private", "--",
                           "/bin/sh", "-c", script, "sh", merged, TESTING, os.path.abspath(__file__),
                           results], env=env, timeout=RUN_TIME_LIMIT)


def outside():
    missing = [tool for tool in PACKAGING_TOOLS + ["unshare", "Xvfb"] if shutil.which(tool) is None]
    if missing:
        print("skipped: tools it needs are missing (%s); tools/install-deps.sh installs them"
              % " ".join(missing))
        return 0
    if os.geteuid() != 0:
        print("skipped: running the packages in a private mount namespace needs root")
        return 0

    check_build_depends()
    out = os.path.join(os.environ.get("SUITE_BUILD", os.path.join(SOURCE, "build")), "packages")
    started = time.monotonic()
    build = subprocess.run([os.path.join(SOURCE, "tools", "build-packages.sh"), out], timeout=BUILD_TIME_LIMIT)
    print("packages built and checked by lintian in %.0f s" % (time.monotonic() - started), flush=True)
    if not check_eq("tools/build-packages.sh status", 0, build.returncode):
        return finish()

    work = tempfile.mkdtemp(prefix="packages_test.")
    try:
        debs = check_contents(out, os.path.join(work, "unpacked"))
        merged = os.path.join(work, "merged")
        for deb in debs.values():
            run("dpkg-deb", "-x", deb, merged)
        packaged = files_below(merged)
        before = {path: os.path.lexists(path) for path in packaged}
        results = os.path.join(work, "inside.json")
        inside_run = run_inside(merged, results)
        check_eq("the run inside the namespace: status", 0, inside_run.returncode)
        merge_results(results, "the run inside the namespace")
        after = {path: os.path.lexists(path) for path in packaged}
        check(before == after, "the machine's own /usr changed: %s" % sorted(
            p for p in packaged if before[p] != after[p]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return finish()


def merge_results(path, what):
    """Adds the checks a run in another process counted (a JSON file)."""
    global checks
    if not check(os.path.exists(path), "%s left no results" % what):
        return
    with open(path) as f:
        other = json.load(f)
    checks += other["checks"]
    failures.extend(other["failures"])


def finish():
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


# --- inside the namespace: the programs at their system paths ----------------------------------

def man_pages_and_entries():
    """Every packaged man page renders without a warning under its name;
    every desktop entry validates and starts a packaged program."""
    for page in glob.glob("/usr/share/man/man1/*.1.gz"):
        name = os.path.basename(page)[:-len(".1.gz")]
        if name not in PROGRAMS:
            continue
        shown = run("man", "--warnings", "-l", page, env=dict(os.environ, MANWIDTH="200"))
        check_eq("man %s: warnings" % name, "", shown.stderr)
        lines = shown.stdout.splitlines()
        heading = lines.index("NAME") if "NAME" in lines else -1
        check(heading >= 0 and lines[heading + 1].strip().startswith(name),
              "man %s: no NAME line for it: %r" % (name, lines[:6]))
    for program in PROGRAMS:
        for entry in glob.glob("/usr/share/applications/%s.desktop" % program):
            result = run("desktop-file-validate", entry)
            check_eq("desktop-file-validate %s" % entry, "", result.stdout + result.stderr)
            keys = dict(line.split("=", 1) for line in open(entry) if "=" in line)
            command = keys.get("Exec", "").split()[0] if keys.get("Exec", "").split() else ""
            path = command if command.startswith("/") else "/usr/bin/" + command
            check(path in PACKAGED and os.access(path, os.X_OK),
                  "%s: Exec %r is not a packaged program" % (entry, command))
    # The panels' registration files, desktop entries included, name
    # packaged paths only.
    for registration in (glob.glob("/usr/share/applications/*.desktop") +
                         glob.glob("/usr/share/xfce4/panel-plugins/*.desktop") +
                         glob.glob("/usr/lib/*/bonobo/servers/*.server")):
        if os.path.realpath(registration) not in PACKAGED:
            continue
        with open(registration) as f:
            for path in re.findall(r"/usr/[^\s\"';]+", f.read()):
                check(path in PACKAGED, "%s names %s, which no package holds" % (registration, path))


def hdfgen(work):
    image = os.path.join(work, "disk.hdf")
    result = run("/usr/bin/hdfgen", 100, 16, 63, image)
    check_eq("hdfgen status", 0, result.returncode)
    check_eq("hdfgen output", "", result.stdout + result.stderr)
    check_eq("hdfgen image size", 534 + 100 * 16 * 63 * 512, os.path.getsize(image) if
             os.path.exists(image) else None)
    with open(image, "rb") as f:
        check_eq("hdfgen image header", b"RS-IDE", f.read(6))
    result = run("/usr/bin/hdfgen", 100, 16)
    check(result.returncode == 1 and result.stderr.startswith("/usr/bin/hdfgen: usage:"),
          "hdfgen without a geometry: %r" % (result,))


def skyhark_help():
    result = run("/usr/bin/skyhark", "--help")
    check_eq("skyhark --help status", 0, result.returncode)
    # The manufacturer file is read first: a missing one is reported here.
    check(result.stdout.startswith("Usage: skyhark [OPTION]\n") and "File not found" not in result.stdout,
          "skyhark --help: %r" % result.stdout)


def first_vendor(path="/usr/share/skyhark/manuf"):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                prefix, vendor = line.rstrip("\n").split("\t", 1)
                return prefix, vendor
    return None, None


def capture_frame(address, ssid, dbm):
    """A beacon behind the 64-byte capture header, as the card delivers it."""
    header = struct.pack(">II", 0x80211001, 64) + bytes(36) + struct.pack(">iii", 2, dbm, -95) + bytes(8)
    mac = bytes(int(part, 16) for part in address.split(":"))
    beacon = (b"\x80\x00" + bytes(2) + b"\xff" * 6 + mac + mac + bytes(2) + bytes(8) + b"\x64\x00"
              + b"\x01\x04" + bytes([0, len(ssid)]) + ssid.encode())
    return header + beacon


def png_size(path):
    with open(path, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


def stop(process):
    processes.stop(process, DEADLINE)


def skyhark_window(work, at, pyatspi):
    import socket
    bin_dir = os.path.join(work, "skyhark-bin")
    os.makedirs(bin_dir)
    os.symlink(os.path.join(TESTING, "capture_wlanctl-ng"), os.path.join(bin_dir, "wlanctl-ng"))
    env = dict(os.environ, HOME=work, PATH=bin_dir + ":" + os.environ["PATH"],
               CAPTURE_TESTNET_RECORD=os.path.join(work, "wlanctl-ng.record"))
    monitor = subprocess.Popen(["/usr/bin/skyhark"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        frame = at.find_frame("Skyhark", timeout=DEADLINE)
        table = at.table_of(frame)
        check_eq("skyhark columns", ["Ethernet Address", "SSID", "Manufacturer", "Strength", "Strength Bar",
                                     "Packet Count", "Active"], at.column_headers(table))
        at.wait_for(lambda: len(open("/proc/net/packet").readlines()) > 1, what="the capture socket")
        prefix, vendor = first_vendor()
        address = prefix + ":12:34:56"
        sender = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
        sender.bind(("inject0", 0))
        sender.send(capture_frame(address, "Packaged", -80))  # strength 2 x (-80 + 100)
        sender.close()
        rows = at.wait_for(lambda: [r for r in at.table_rows(at.table_of(frame)) if r[0] == address],
                           what="the row of %s" % address)
        check_eq("skyhark row: address, SSID, manufacturer from the packaged file, strength",
                 [address, "Packaged", vendor, "40%"], rows[0][:4])
        cells = at.table_of(frame).queryTable()
        row = [at.text_of(cells.getAccessibleAt(r, 0)) for r in range(cells.nRows)].index(address)
        bar_height = png_size("/usr/share/pixmaps/skyhark/statusbar.png")[1]
        check_eq("skyhark strength bar from the packaged image", (80, bar_height),
                 at.image_size(cells.getAccessibleAt(row, 4)))
        check_eq("skyhark light from the packaged image", png_size("/usr/share/pixmaps/skyhark/onlight.png"),
                 at.image_size(cells.getAccessibleAt(row, 6)))
        run("xdotool", "search", "--onlyvisible", "--name", "^Skyhark$", "windowfocus", "key",
            "--clearmodifiers", "ctrl+q")
        check_eq("skyhark status after File, Quit", 0, monitor.wait(DEADLINE))
    finally:
        stop(monitor)
    err = monitor.stderr.read()
    check("CRITICAL" not in err, "skyhark: %s" % err)


def seekstrip(work, at, pyatspi):
    program = "/usr/libexec/xfce4/panel-plugins/xfce4-seekstrip-plugin"
    home = os.path.join(work, "seekstrip-home")
    for path in ("Music/song one.mp3", "Documents/songbook.txt"):
        os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
        open(os.path.join(home, path), "w").close()
    bin_dir = os.path.join(work, "seekstrip-bin")
    run(os.path.join(TESTING, "locate-db"), os.path.join(work, "locate.db"), home, bin_dir, timeout=60)
    runtime = os.path.join(work, "seekstrip-runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(work, "seekstrip-config"),
               XDG_RUNTIME_DIR=runtime, PATH=bin_dir + ":" + os.environ["PATH"])
    plugin = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    try:
        panel = at.find_frame("Seekstrip panel")
        app = panel.getApplication()
        window = at.wait_for(lambda: run("xdotool", "search", "--name", "^Seekstrip panel$").stdout.split()[0],
                             what="the panel window")
        check(at.find(panel, pyatspi.ROLE_PUSH_BUTTON) is not None, "seekstrip: no panel button")
        run("xdotool", "mousemove", "--window", window, 8, 8)
        time.sleep(0.2)
        run("xdotool", "click", 1)

        def search_frame():
            for frame in at.children(app):
                if at.role(frame) == pyatspi.ROLE_FRAME and at.name(frame) != "Seekstrip panel":
                    return frame
            return None
        search = at.wait_for(search_frame, what="the search window")
        search_id = at.wait_for(lambda: [i for i in run("xdotool", "search", "--onlyvisible", "--class",
                                                        "xfce4-seekstrip-plugin").stdout.split()
                                         if i != window][-1], what="the shown search window")
        run("xdotool", "windowfocus", "--sync", search_id)
        run("xdotool", "type", "--delay", 60, "song")

        def hits():
            rows = [row[-1] for row in at.table_rows(at.table_of(search))]
            return rows if "MUSIC (1)" in rows and "FILES (1)" in rows else None
        rows = at.wait_for(hits, what="the hits of 'song'")
        check("song one.mp3" in rows and "songbook.txt" in rows, "seekstrip rows: %r" % rows)
        run("xdotool", "mousemove", "--window", window, 8, 8)
        time.sleep(0.2)
        run("xdotool", "click", 3)
        at.choose_menu_item(app, "Remove")
        check_eq("seekstrip status after Remove", 0, plugin.wait(DEADLINE))
    finally:
        stop(plugin)
    err = plugin.stderr.read()
    check("CRITICAL" not in err, "seekstrip: %s" % err)


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return {line.split()[-1] for line in maps if "/" in line}


def deskhop(work, at, pyatspi):
    home = os.path.join(work, "deskhop-home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, LANGUAGE="de")
    applet = subprocess.Popen(["/usr/bin/deskhop-applet"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    try:
        run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^Panel$")

        def application():
            for app in at.children(pyatspi.Registry.getDesktop(0)):
                if at.name(app) == "deskhop-applet":
                    return app
            return None
        app = at.wait_for(application, what="the applet on the accessibility bus")
        icon = at.find(app, pyatspi.ROLE_ICON)
        size = at.wait_for(lambda: at.image_size(icon) if (at.image_size(icon) or (0, 0))[0] > 0 else None,
                           what="the applet's picture")
        check(size and size[0] > 0 and size[1] > 0, "deskhop-applet shows no picture: %r" % (size,))
        x, y, w, h = icon.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        run("xdotool", "mousemove", x + w // 2, y + h // 2)
        time.sleep(0.2)
        run("xdotool", "click", 3)

        def menu():
            for window in at.children(app):
                if at.role(window) == pyatspi.ROLE_WINDOW and window.getState().contains(pyatspi.STATE_SHOWING):
                    names = at.menu_items(window)
                    if names:
                        return names
            return None
        names = at.wait_for(menu, what="the applet's menu")
        check("Einstellungen" in names and "Dienste im Netz suchen" in names,
              "deskhop-applet menu from the packaged German catalogue: %r" % names)
        check("/usr/share/locale/de/LC_MESSAGES/deskhop-gnome.mo" in mapped_files(applet.pid),
              "deskhop-applet did not load its packaged catalogue")
        run("xdotool", "key", "Escape")
        applet.terminate()
        check(applet.wait(DEADLINE) in (0, -signal.SIGTERM), "deskhop-applet ended with %r" % applet.returncode)
    finally:
        stop(applet)
    err = applet.stderr.read()
    check("CRITICAL" not in err, "deskhop-applet: %s" % err)


def keysweep(work, at, pyatspi):
    """Under testing/with-gconf: the German welcome page from the packaged
    catalogue, then Cancel, confirmed."""
    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    made = run("localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8"), timeout=120)
    check(os.path.exists(os.path.join(locales, "de_DE.UTF-8", "LC_CTYPE")), "localedef: %s" % made.stderr)
    env = dict(os.environ, LOCPATH=locales, LC_ALL="de_DE.UTF-8", LANGUAGE="de")
    program = subprocess.Popen(["/usr/bin/keysweep"], env=env, stderr=subprocess.PIPE, text=True)
    try:
        try:
            window = at.find_frame("Keysweep \u2013 (1 von 5)")
        except TimeoutError:
            print("packages: the windows shown:", [at.name(w) for app in at.children(
                pyatspi.Registry.getDesktop(0)) for w in at.children(app)], file=sys.stderr)
            raise
        check(at.find(window, pyatspi.ROLE_LABEL, "Willkommen bei Keysweep") is not None,
              "keysweep: no German page title")
        check("/usr/share/locale/de/LC_MESSAGES/keysweep.mo" in mapped_files(program.pid),
              "keysweep did not load its packaged catalogue")
        at.press(window, "Abbrechen")

        def question():
            for app in at.children(pyatspi.Registry.getDesktop(0)):
                for dialog in at.children(app):
                    if at.role(dialog) == pyatspi.ROLE_ALERT and dialog.getState().contains(pyatspi.STATE_SHOWING):
                        return dialog
            return None
        at.press(at.wait_for(question, what="the question on Cancel"), "Ja")
        check_eq("keysweep status after Cancel", 0, program.wait(DEADLINE))
    finally:
        stop(program)
    err = program.stderr.read()
    check("CRITICAL" not in err, "keysweep: %s" % err)


def inside(results, merged, only=None):
    sys.path.insert(0, TESTING)
    PACKAGED.update(files_below(merged))
    work = tempfile.mkdtemp(prefix="packages_run.")
    try:
        import atspi_tree as at
        import pyatspi
        gui = (at, pyatspi)
        steps = [("keysweep", lambda: keysweep(work, *gui))] if only else [
            ("hdfgen", lambda: hdfgen(work)), ("skyhark --help", skyhark_help),
            ("the man pages and desktop entries", man_pages_and_entries),
            ("skyhark", lambda: skyhark_window(work, *gui)),
            ("xfce4-seekstrip-plugin", lambda: seekstrip(work, *gui)),
            ("deskhop-applet", lambda: deskhop(work, *gui))]
        for name, step in steps:
            print("packages: running %s from its package" % name, flush=True)
            try:
                step()
            except Exception as error:  # one program's fault leaves the others to run
                check(False, "%s: %s: %s" % (name, type(error).__name__, error))
        if not only:
            # keysweep needs its own session bus with a private GConf daemon;
            # the accessibility bus is found by its address, not over that bus.
            address = run("dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress").stdout.strip()
            result = subprocess.run([os.path.join(TESTING, "with-gconf"), sys.executable,
                                     os.path.abspath(__file__), "--keysweep", results + ".keysweep", merged],
                                    env=dict(os.environ, AT_SPI_BUS_ADDRESS=address, WITH_TIMEOUT="100"),
                                    timeout=120)
            check_eq("keysweep run under with-gconf: status", 0, result.returncode)
            merge_results(results + ".keysweep", "the keysweep run")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        with open(results, "w") as f:
            json.dump({"checks": checks, "failures": failures}, f)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(inside(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 4 and sys.argv[1] == "--keysweep":
        sys.exit(inside(sys.argv[2], sys.argv[3], only="keysweep"))
    sys.exit(outside())
