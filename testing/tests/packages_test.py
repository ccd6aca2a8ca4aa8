#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The Debian packages, built from a clean copy of the tree, installed by
apt into a bare Debian 12 root and run there.

    packages_test.py

Checks that Build-Depends names where each library and tool the programs'
CMakeLists.txt ask for comes from. Builds the packages with
tools/build-packages.sh (lintian included) into $SUITE_BUILD/packages,
checks that the compiler flags were dpkg-buildflags' own, that each package
holds exactly what `cmake --install` of its program puts under /usr (man
pages compressed, plus the package's copyright and changelog) and that the
programs' files split into the packages without a gap or an overlap.

Then, in a private mount namespace, installs the five packages with apt
(nothing they only recommend) into an overlay of a minimal Debian 12 root:
Essential packages and apt, made by mmdebstrap from the machine's own
Debian sources and kept in build/debian-bookworm-root/ with apt's package
cache, so a later run makes nothing and downloads nothing. Only then come
the test's own extras, the GTK+ accessibility modules, which may bring in
nothing else. In a private network namespace, under Xvfb and an
accessibility bus run from the machine, each program runs in the root from
its system path: hdfgen makes an image, skyhark --help, and the GUI programs,
read over AT-SPI showing their installed images and texts, then closed
(keysweep under testing/with-gconf, whose bus and GConf daemon are the
root's). A program that needs what its Depends do not bring fails there.
Skips (status 0) where the tools are missing or without root."""
import fcntl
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
# Seconds for each phase: the package build with lintian, making the root or
# installing into it, then the runs (the test's own limit is 1200).
BUILD_TIME_LIMIT = 500
ROOT_TIME_LIMIT = 300
RUN_TIME_LIMIT = 300
SUITE = "bookworm"
# The minimal root: Essential packages and apt, keeping apt's lists so that
# installing from the cache needs no network.
MMDEBSTRAP = ["--variant=apt", "--aptopt=Acquire::Check-Valid-Until \"false\"",
              "--aptopt=Acquire::Languages \"none\"", "--skip=cleanup/apt/lists"]
# What the test itself installs after the packages, to read their windows:
# GTK_MODULES=gail:atk-bridge, and all that these may bring in.
TEST_EXTRAS = ["libgail-common", "libatk-adaptor"]
TEST_EXTRAS_BRING = TEST_EXTRAS + ["libgail18", "libatk-bridge2.0-0", "libatspi2.0-0"]
# Inside the namespace: the packaged files, read from the unpacked tree, and
# the root the programs run in.
PACKAGED = set()
ROOT = ""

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
    program it runs (benchmarks aside), comes from a package in Build-Depends (or the compilers'
    build-essential), so a clean chroot builds what this machine builds."""
    declared = build_depends()
    for program in PROGRAMS:
        for listing in glob.glob(os.path.join(SOURCE, program, "**", "CMakeLists.txt"), recursive=True):
            if "/tests/" in listing:
                continue
            with open(listing) as f:
                # The package builds no benchmarks (debian/rules), so what
                # only they need is no build dependency.
                text = re.sub(r"(?ms)^if\(BUILD_BENCHMARKS\)$.*?^endif\(\)$", "", f.read())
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


def check_build_flags(log):
    """Every compile line of the package build carries dpkg-buildflags' own
    optimisation level last, so DEB_BUILD_OPTIONS=noopt reaches the code
    (a build type of ours would add its own -O and -DNDEBUG after it)."""
    wanted = [flag for flag in run("dpkg-buildflags", "--get", "CXXFLAGS").stdout.split()
              if flag.startswith("-O")][-1:]
    with open(log, errors="replace") as f:
        compiles = [line for line in f if re.match(r"\[\d+/\d+\] /usr/bin/c(\+\+|c) ", line)]
    check(compiles, "the build log shows no compile line")
    wrong = [line for line in compiles if [f for f in line.split() if re.fullmatch(r"-O\w*", f)][-1:] != wanted
             or "-DNDEBUG" in line.split()]
    check(not wrong, "compiled without dpkg-buildflags' %s last (or with -DNDEBUG): %s"
          % (wanted, wrong[:1]))


def debian_sources(folder):
    """The machine's own Debian entries (deb822 stanzas and one-line
    entries whose suite is bookworm's) as files for mmdebstrap, so the root
    comes from the same mirror the machine reaches."""
    stanzas, lines = [], []
    sources = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")) + \
        sorted(glob.glob("/etc/apt/sources.list.d/*.sources"))
    for path in sources:
        if not os.path.exists(path):
            continue
        with open(path) as f:
            text = f.read()
        if path.endswith(".sources"):
            for stanza in re.split(r"\n\s*\n", text):
                fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.M))
                if fields.get("Types", "").split()[:1] == ["deb"] and \
                        any(s.startswith(SUITE) for s in fields.get("Suites", "").split()) and \
                        fields.get("Enabled", "yes") != "no":
                    stanzas.append("\n".join(l for l in stanza.strip().splitlines() if not l.startswith("#")))
        else:
            for line in text.splitlines():
                words = line.split("#", 1)[0].split()
                if words[:1] == ["deb"] and any(w.startswith(SUITE) for w in words[2:4]):
                    lines.append(" ".join(words))
    files = []
    for name, text in (("debian.sources", "\n\n".join(stanzas)), ("debian.list", "\n".join(lines))):
        if text:
            files.append(os.path.join(folder, name))
            with open(files[-1], "w") as f:
                f.write(text + "\n")
    return files


def base_root(cache):
    """The minimal Debian 12 root (Essential packages and apt, with apt's
    package lists), made once by mmdebstrap into the cache and reused while
    the machine's Debian sources and the way it is made stay the same.
    Returns its folder, or None when it could not be made."""
    os.makedirs(cache, exist_ok=True)
    base = os.path.join(cache, "base")
    fresh = tempfile.mkdtemp(prefix="sources.", dir=cache)
    try:
        sources = debian_sources(fresh)
        if not check(sources, "no Debian %s entry in /etc/apt/sources.list*" % SUITE):
            return None
        made_by = [run("mmdebstrap", "--version").stdout.strip()] + MMDEBSTRAP
        key = json.dumps([made_by] + [open(s).read() for s in sources], indent=1)
        key_path = os.path.join(cache, "base.key")
        if os.path.isdir(base) and os.path.exists(key_path) and open(key_path).read() == key:
            print("packages: the Debian %s root from the cache (%s)" % (SUITE, base), flush=True)
            return base
        shutil.rmtree(base, ignore_errors=True)
        if os.path.exists(key_path):
            os.remove(key_path)
        started = time.monotonic()
        made = run("mmdebstrap", *MMDEBSTRAP, SUITE, base + ".new", *sources, timeout=ROOT_TIME_LIMIT)
        if not check(made.returncode == 0, "mmdebstrap: %s" % made.stderr[-3000:]):
            shutil.rmtree(base + ".new", ignore_errors=True)
            return None
        os.rename(base + ".new", base)
        with open(key_path, "w") as f:
            f.write(key)
        print("packages: made the Debian %s root in %.0f s (cached in %s)" % (SUITE, time.monotonic() - started,
                                                                            base), flush=True)
        return base
    finally:
        shutil.rmtree(fresh, ignore_errors=True)


def in_root(root, *args, **kwargs):
    return run("chroot", root, *args, **kwargs)


def apt_install(root, log, names):
    """apt-get install in the root, with nothing it only recommends; once
    more after refreshing its lists when the cached ones name packages the
    mirror no longer has."""
    command = ["apt-get", "install", "-y", "--no-install-recommends", "-o", "Acquire::Check-Valid-Until=false",
               "-o", "Dpkg::Use-Pty=0"] + names
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
    result = in_root(root, *command, env=env, timeout=ROOT_TIME_LIMIT)
    if result.returncode != 0 and re.search(r"Failed to fetch|Unable to fetch|404", result.stdout + result.stderr):
        update = in_root(root, "apt-get", "update", "-o", "Acquire::Check-Valid-Until=false", env=env,
                         timeout=ROOT_TIME_LIMIT)
        result = in_root(root, *command, env=env, timeout=ROOT_TIME_LIMIT)
        result.stdout = update.stdout + result.stdout
    with open(log, "a") as f:
        f.write("$ %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result


def installed(root):
    return set(in_root(root, "dpkg-query", "-W", "-f", "${Package}\\n").stdout.split())


def install(work, base, cache, debs):
    """In a private mount namespace: the packages installed by apt into an
    overlay of the cached root. Returns the root's folder, or None."""
    root = os.path.join(work, "root")
    for folder in ("upper", "overlay-work", "root"):
        os.makedirs(os.path.join(work, folder))

    def mount(*arguments):
        result = run("mount", *arguments)
        return check(result.returncode == 0, "mount %s: %s" % (" ".join(arguments), result.stderr))
    if not mount("-t", "overlay", "desktop-suite-packages", "-o",
                 "lowerdir=%s,upperdir=%s/upper,workdir=%s/overlay-work" % (base, work, work), root):
        return None
    # Nothing started by a maintainer script; the mirror's name resolved.
    with open(root + "/usr/sbin/policy-rc.d", "w") as f:
        f.write("#!/bin/sh\nexit 101\n")
    os.chmod(root + "/usr/sbin/policy-rc.d", 0o755)
    shutil.copyfile("/etc/resolv.conf", root + "/etc/resolv.conf")
    os.makedirs(os.path.join(cache, "archives", "partial"), exist_ok=True)
    # The test's own folders at the same paths inside: the work folder in the
    # temporary folder, and the helper scripts.
    for path in (tempfile.gettempdir(), TESTING):
        os.makedirs(root + path, exist_ok=True)
    if not (mount("-t", "proc", "proc", root + "/proc") and mount("--rbind", "/dev", root + "/dev") and
            mount("--bind", os.path.join(cache, "archives"), root + "/var/cache/apt/archives") and
            mount("--bind", tempfile.gettempdir(), root + tempfile.gettempdir()) and
            mount("--bind", TESTING, root + TESTING)):
        return None
    log = os.path.join(work, "apt.log")
    started = time.monotonic()
    before = installed(root)
    # The packages alone first: whatever a program needs comes from their Depends.
    result = apt_install(root, log, [debs[p] for p in PROGRAMS])
    if not check(result.returncode == 0, "apt-get install of the packages: %s" % (result.stdout + result.stderr)[-3000:]):
        return None
    with_packages = installed(root)
    print("packages: apt installed the 5 packages and %d of their dependencies in %.0f s"
          % (len(with_packages - before) - len(PROGRAMS), time.monotonic() - started), flush=True)
    # Then the test's own: the modules through which it reads the windows.
    # They may bring in nothing but themselves, or they would hide a gap.
    result = apt_install(root, log, TEST_EXTRAS)
    check(result.returncode == 0, "apt-get install of %s: %s" % (TEST_EXTRAS, result.stderr[-3000:]))
    added = installed(root) - with_packages
    check(added <= set(TEST_EXTRAS_BRING), "the test's extras brought in %s, which the packages' Depends lack"
          % sorted(added - set(TEST_EXTRAS_BRING)))
    check(set(PROGRAMS) <= with_packages, "apt did not install %s" % sorted(set(PROGRAMS) - with_packages))
    return root


def run_programs(root, merged, results):
    """This script with --inside, in a private network namespace under a
    private X server and accessibility bus: the programs run in the root."""
    script = r"""
set -e
# No traffic of the kernel's own on the links below.
echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6
echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6
ip link set lo up
# skyhark's capture device, and the end that sends it frames.
ip link add wlan0 type veth peer name inject0
ip link set inject0 up
exec "$2/with-xvfb" "$2/with-atspi" /usr/bin/python3 "$3" --inside "$4" "$1" "$5"
"""
    # The helpers stop what runs under them before this process gives up.
    env = dict(os.environ, WITH_TIMEOUT=str(RUN_TIME_LIMIT - 20))
    inside_run = subprocess.run(["unshare", "--net", "--", "/bin/sh", "-c", script, "sh", merged, TESTING,
                                 os.path.abspath(__file__), results, root], env=env, timeout=RUN_TIME_LIMIT)
    check_eq("the run inside the root: status", 0, inside_run.returncode)
    merge_results(results, "the run inside the root")


def in_namespace(work, cache, debs_json, merged, results):
    """--root: runs in the private mount namespace; its checks go to
    results.root. One test at a time makes the root or installs from the
    package cache, which every build folder of the checkout shares."""
    with open(debs_json) as f:
        debs = json.load(f)
    try:
        with open(os.path.join(cache, "lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            base = base_root(cache)
            root = base and install(work, base, cache, debs)
        if root:
            run_programs(root, merged, results)
    except Exception as error:
        check(False, "in the root: %s: %s" % (type(error).__name__, error))
    with open(results + ".root", "w") as f:
        json.dump({"checks": checks, "failures": failures}, f)
    return 0


def outside():
    missing = [tool for tool in PACKAGING_TOOLS + ["unshare", "chroot", "mmdebstrap", "Xvfb"]
               if shutil.which(tool) is None]
    if missing:
        print("skipped: tools it needs are missing (%s); tools/install-deps.sh installs them"
              % " ".join(missing))
        return 0
    if os.geteuid() != 0:
        print("skipped: a Debian root and a private mount namespace need root")
        return 0

    check_build_depends()
    out = os.path.join(os.environ.get("SUITE_BUILD", os.path.join(SOURCE, "build")), "packages")
    started = time.monotonic()
    build = subprocess.run([os.path.join(SOURCE, "tools", "build-packages.sh"), out], timeout=BUILD_TIME_LIMIT)
    print("packages built and checked by lintian in %.0f s" % (time.monotonic() - started), flush=True)
    if not check_eq("tools/build-packages.sh status", 0, build.returncode):
        return finish()
    check_build_flags(os.path.join(out, "build.log"))

    work = tempfile.mkdtemp(prefix="packages_test.")
    cache = os.path.join(SOURCE, "build", "debian-%s-root" % SUITE)
    os.makedirs(cache, exist_ok=True)
    try:
        debs = check_contents(out, os.path.join(work, "unpacked"))
        merged = os.path.join(work, "merged")
        for deb in debs.values():
            run("dpkg-deb", "-x", deb, merged)
        if not check_eq("the packages to install", sorted(PROGRAMS), sorted(debs)):
            return finish()
        # The packages where the root sees them.
        copies = {}
        for program, deb in debs.items():
            copies[program] = os.path.join(work, os.path.basename(deb))
            shutil.copyfile(deb, copies[program])
        with open(os.path.join(work, "debs.json"), "w") as f:
            json.dump(copies, f)
        results = os.path.join(work, "inside.json")
        started = time.monotonic()
        namespace = subprocess.run(["unshare", "--mount", "--propagation", "private", "--",
                                    sys.executable, os.path.abspath(__file__), "--root", work, cache,
                                    os.path.join(work, "debs.json"), merged, results],
                                   timeout=2 * ROOT_TIME_LIMIT + RUN_TIME_LIMIT)
        check_eq("the run in a private mount namespace: status", 0, namespace.returncode)
        merge_results(results + ".root", "the run in a private mount namespace")
        print("packages: the root, the install and the runs took %.0f s" % (time.monotonic() - started), flush=True)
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


# --- inside the namespace: the programs at their system paths in the root ---------------------

def at_root(path):
    """Where a path of the root lies for this process."""
    return ROOT + path


def rooted(*args):
    """A command line that runs in the root."""
    return ["chroot", ROOT] + [str(a) for a in args]


def man_pages_and_entries():
    """Every packaged man page renders without a warning under its name;
    every desktop entry validates and starts a packaged program."""
    for page in glob.glob(at_root("/usr/share/man/man1/*.1.gz")):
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
        for entry in glob.glob(at_root("/usr/share/applications/%s.desktop" % program)):
            result = run("desktop-file-validate", entry)
            check_eq("desktop-file-validate %s" % entry, "", result.stdout + result.stderr)
            keys = dict(line.split("=", 1) for line in open(entry) if "=" in line)
            command = keys.get("Exec", "").split()[0] if keys.get("Exec", "").split() else ""
            path = command if command.startswith("/") else "/usr/bin/" + command
            check(path in PACKAGED and os.access(at_root(path), os.X_OK),
                  "%s: Exec %r is not a packaged program" % (entry, command))
    # The panels' registration files, desktop entries included, name
    # packaged paths only.
    for registration in (glob.glob(at_root("/usr/share/applications/*.desktop")) +
                         glob.glob(at_root("/usr/share/xfce4/panel-plugins/*.desktop")) +
                         glob.glob(at_root("/usr/lib/*/bonobo/servers/*.server"))):
        if "/" + os.path.relpath(os.path.realpath(registration), ROOT) not in PACKAGED:
            continue
        with open(registration) as f:
            for path in re.findall(r"/usr/[^\s\"';]+", f.read()):
                check(path in PACKAGED, "%s names %s, which no package holds" % (registration, path))


def hdfgen(work):
    image = os.path.join(work, "disk.hdf")
    result = run(*rooted("/usr/bin/hdfgen", 100, 16, 63, image))
    check_eq("hdfgen status", 0, result.returncode)
    check_eq("hdfgen output", "", result.stdout + result.stderr)
    check_eq("hdfgen image size", 534 + 100 * 16 * 63 * 512, os.path.getsize(image) if
             os.path.exists(image) else None)
    with open(image, "rb") as f:
        check_eq("hdfgen image header", b"RS-IDE", f.read(6))
    result = run(*rooted("/usr/bin/hdfgen", 100, 16))
    check(result.returncode == 1 and result.stderr.startswith("/usr/bin/hdfgen: usage:"),
          "hdfgen without a geometry: %r" % (result,))


def skyhark_help():
    result = run(*rooted("/usr/bin/skyhark", "--help"))
    check_eq("skyhark --help status", 0, result.returncode)
    # The manufacturer file is read first: a missing one is reported here.
    check(result.stdout.startswith("Usage: skyhark [OPTION]\n") and "File not found" not in result.stdout,
          "skyhark --help: %r" % result.stdout)


def first_vendor(path="/usr/share/skyhark/manuf"):
    with open(at_root(path), encoding="utf-8", errors="replace") as f:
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
    monitor = subprocess.Popen(rooted("/usr/bin/skyhark"), env=env, stdout=subprocess.DEVNULL,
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

        def row():
            # Again until it shows: the socket is listed before its receive
            # ring is mapped, and a frame that comes in between is lost.
            sender.send(capture_frame(address, "Packaged", -80))  # strength 2 x (-80 + 100)
            return [r for r in at.table_rows(at.table_of(frame)) if r[0] == address]
        try:
            rows = at.wait_for(row, interval=0.5, what="the row of %s" % address)
        finally:
            sender.close()
        check_eq("skyhark row: address, SSID, manufacturer from the packaged file, strength",
                 [address, "Packaged", vendor, "40%"], rows[0][:4])
        cells = at.table_of(frame).queryTable()
        row = [at.text_of(cells.getAccessibleAt(r, 0)) for r in range(cells.nRows)].index(address)
        bar_height = png_size(at_root("/usr/share/pixmaps/skyhark/statusbar.png"))[1]
        check_eq("skyhark strength bar from the packaged image", (80, bar_height),
                 at.image_size(cells.getAccessibleAt(row, 4)))
        check_eq("skyhark light from the packaged image", png_size(at_root("/usr/share/pixmaps/skyhark/onlight.png")),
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
    plugin = subprocess.Popen(rooted(program), env=env, stderr=subprocess.PIPE, text=True)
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
    applet = subprocess.Popen(rooted("/usr/bin/deskhop-applet"), env=env, stdout=subprocess.DEVNULL,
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
        check(at_root("/usr/share/locale/de/LC_MESSAGES/deskhop-gnome.mo") in mapped_files(applet.pid),
              "deskhop-applet did not load its packaged catalogue")
        run("xdotool", "key", "Escape")
        applet.terminate()
        check(applet.wait(DEADLINE) in (0, -signal.SIGTERM), "deskhop-applet ended with %r" % applet.returncode)
    finally:
        stop(applet)
    err = applet.stderr.read()
    check("CRITICAL" not in err, "deskhop-applet: %s" % err)


def pid_running(path):
    """The process running the root's program at path (there is one)."""
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.readlink("/proc/%s/exe" % pid) == at_root(path):
                return int(pid)
        except OSError:  # gone, or not ours to read
            pass
    return None


def keysweep(work, at, pyatspi):
    """Under testing/with-gconf in the root, so the session bus and the GConf
    daemon are the ones its Depends bring: the German welcome page from the
    packaged catalogue, then Cancel, confirmed."""
    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    made = run("localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8"), timeout=120)
    check(os.path.exists(os.path.join(locales, "de_DE.UTF-8", "LC_CTYPE")), "localedef: %s" % made.stderr)
    # The accessibility bus is found by its address (AT_SPI_BUS_ADDRESS), not
    # over keysweep's own bus.
    env = dict(os.environ, LOCPATH=locales, LC_ALL="de_DE.UTF-8", LANGUAGE="de", WITH_TIMEOUT="100")
    program = subprocess.Popen(rooted(os.path.join(TESTING, "with-gconf"), "/usr/bin/keysweep"), env=env,
                               stderr=subprocess.PIPE, text=True)
    try:
        try:
            window = at.find_frame("Keysweep \u2013 (1 von 5)")
        except TimeoutError:
            print("packages: the windows shown:", [at.name(w) for app in at.children(
                pyatspi.Registry.getDesktop(0)) for w in at.children(app)], file=sys.stderr)
            raise
        check(at.find(window, pyatspi.ROLE_LABEL, "Willkommen bei Keysweep") is not None,
              "keysweep: no German page title")
        pid = pid_running("/usr/bin/keysweep")
        check(pid and at_root("/usr/share/locale/de/LC_MESSAGES/keysweep.mo") in mapped_files(pid),
              "keysweep did not load its packaged catalogue")
        at.press(window, "Abbrechen")

        def question():
            for app in at.children(pyatspi.Registry.getDesktop(0)):
                for dialog in at.children(app):
                    if at.role(dialog) == pyatspi.ROLE_ALERT and dialog.getState().contains(pyatspi.STATE_SHOWING):
                        return dialog
            return None
        at.press(at.wait_for(question, what="the question on Cancel"), "Ja")
        check_eq("keysweep status after Cancel (under with-gconf)", 0, program.wait(DEADLINE))
    finally:
        stop(program)
    err = program.stderr.read()
    check("CRITICAL" not in err, "keysweep: %s" % err)


def inside(results, merged, root):
    global ROOT
    ROOT = root
    PACKAGED.update(files_below(merged))
    # One accessibility bus for this process and every program it starts,
    # the one the session's bus names (the window property may name another
    # while a second launcher the session activated is still going away).
    address = run("dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                  "/org/a11y/bus", "org.a11y.Bus.GetAddress").stdout.strip()
    check(address, "no accessibility bus address on the session bus")
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    work = tempfile.mkdtemp(prefix="packages_run.")
    try:
        import atspi_tree as at
        import pyatspi
        gui = (at, pyatspi)
        steps = [("hdfgen", lambda: hdfgen(work)), ("skyhark --help", skyhark_help),
                 ("the man pages and desktop entries", man_pages_and_entries),
                 ("skyhark", lambda: skyhark_window(work, *gui)),
                 ("xfce4-seekstrip-plugin", lambda: seekstrip(work, *gui)),
                 ("deskhop-applet", lambda: deskhop(work, *gui)),
                 ("keysweep", lambda: keysweep(work, *gui))]
        for name, step in steps:
            print("packages: running %s from its package" % name, flush=True)
            try:
                step()
            except Exception as error:  # one program's fault leaves the others to run
                check(False, "%s: %s: %s" % (name, type(error).__name__, error))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        with open(results, "w") as f:
            json.dump({"checks": checks, "failures": failures}, f)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        sys.exit(inside(*sys.argv[2:]))
    if len(sys.argv) == 7 and sys.argv[1] == "--root":
        sys.exit(in_namespace(*sys.argv[2:]))
    sys.exit(outside())
