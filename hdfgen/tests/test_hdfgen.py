#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""hdfgen as a user runs it: files on disk, standard error and exit status."""
import os
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

HDFGEN = os.path.join(os.environ["SUITE_STAGE"], "bin", "hdfgen")
USAGE = "usage: {0} [-c] [-s] [-v<version>] <cylinders> <heads> <sectors> <hdf>\n"


def expected_header(cylinders, heads, sectors, revision="1.1", compact=False):
    """The header as the format lays it out, built independently of hdfgen."""
    header_size = 128 if revision == "1.0" else 534
    header = bytearray(header_size)
    header[0:6] = b"RS-IDE"
    header[6] = 0x1A
    header[7] = 0x10 if revision == "1.0" else 0x11
    header[8] = 1 if compact else 0
    struct.pack_into("<H", header, 9, header_size)
    for word, value in ((1, cylinders), (3, heads), (6, sectors)):
        struct.pack_into("<H", header, 22 + 2 * word, value & 0xFFFF)
    return bytes(header)


def expected_image(cylinders, heads, sectors, revision="1.1", compact=False):
    data = (256 if compact else 512) * cylinders * heads * sectors
    return expected_header(cylinders, heads, sectors, revision, compact) + bytes(data)


class HdfgenTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hdfgen-test.")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name="disk.hdf"):
        return os.path.join(self.dir, name)

    def run_hdfgen(self, *args, argv0=HDFGEN, env=None, preexec=None):
        return subprocess.run([argv0, *args], executable=HDFGEN, capture_output=True, text=True,
                              env=env, preexec_fn=preexec)

    def assert_ok(self, result):
        self.assertEqual((result.returncode, result.stderr, result.stdout), (0, "", ""))

    def assert_fails(self, result, stderr):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.stdout, "")

    def read(self, path=None):
        with open(path or self.path(), "rb") as f:
            return f.read()

    def test_whole_files_match_the_layout(self):
        cases = [
            # arguments before the geometry, expected revision, compact
            ((), "1.1", False),
            (("-c",), "1.1", True),
            (("-v", "1.0"), "1.0", False),
            (("-v1.0",), "1.0", False),
            (("-v1.0", "-v", "1.1"), "1.1", False),
            (("-v1.0", "-v2.0"), "1.0", False),   # unknown text keeps the earlier choice
            (("-vX",), "1.1", False),
            (("-c", "-c", "-s", "-v", "1.0"), "1.0", True),
        ]
        geometries = [(1, 1, 1), (3, 2, 5), (100, 16, 63), (0x12345, 0x101, 0x3F)]
        for options, revision, compact in cases:
            for geometry in geometries[:3]:
                with self.subTest(options=options, geometry=geometry):
                    self.assert_ok(self.run_hdfgen(*options, *map(str, geometry), self.path()))
                    self.assertEqual(self.read(), expected_image(*geometry, revision, compact))
        # Values above 16 bits are stored as their low 16 bits.
        big = geometries[3]
        self.assert_ok(self.run_hdfgen("-c", *map(str, (big[0], 1, 1)), self.path()))
        self.assertEqual(self.read(), expected_image(big[0], 1, 1, "1.1", True))

    def test_documented_sizes_and_bytes(self):
        for options, size, byte7, byte8, offset in [
            ((), 51610134, 0x11, 0, b"\x16\x02"),
            (("-c",), 25805334, 0x11, 1, b"\x16\x02"),
            (("-v", "1.0"), 51609728, 0x10, 0, b"\x80\x00"),
        ]:
            with self.subTest(options=options):
                self.assert_ok(self.run_hdfgen(*options, "100", "16", "63", self.path()))
                data = self.read()
                self.assertEqual(len(data), size)
                self.assertEqual((data[7], data[8], data[9:11]), (byte7, byte8, offset))
                self.assertEqual((data[24:26], data[28:30], data[34:36]), (b"\x64\x00", b"\x10\x00", b"\x3f\x00"))

    def test_default_mode_leaves_data_area_unallocated_and_s_writes_it(self):
        sparse, full = self.path("sparse.hdf"), self.path("full.hdf")
        self.assert_ok(self.run_hdfgen("400", "16", "63", sparse))
        self.assert_ok(self.run_hdfgen("-s", "400", "16", "63", full))
        size = 534 + 400 * 16 * 63 * 512
        sparse_stat, full_stat = os.stat(sparse), os.stat(full)
        self.assertEqual((sparse_stat.st_size, full_stat.st_size), (size, size))
        self.assertLess(sparse_stat.st_blocks * 512, size // 100)
        self.assertGreater(full_stat.st_blocks * 512, size * 0.99)
        self.assertEqual(self.read(sparse), self.read(full))

    def test_zero_or_non_numeric_geometry_gives_header_only(self):
        for geometry in [("0", "16", "63"), ("100", "abc", "63"), ("100", "16", ""), ("x1", "1", "1")]:
            with self.subTest(geometry=geometry):
                for mode in ((), ("-s",)):
                    self.assert_ok(self.run_hdfgen(*mode, *geometry, self.path()))
                    self.assertEqual(len(self.read()), 534)

    def test_numbers_read_like_strtol(self):
        # Leading blanks and a plus sign are accepted; reading stops at the first non-digit.
        self.assert_ok(self.run_hdfgen("  12abc", "+3", "007", self.path(), "extra", "ignored"))
        self.assertEqual(self.read(), expected_image(12, 3, 7))

    def test_cylinder_count_above_16_bits(self):
        self.assert_ok(self.run_hdfgen("65536", "1", "1", self.path()))
        data = self.read()
        self.assertEqual(data[24:26], b"\x00\x00")
        self.assertEqual(len(data), 534 + 65536 * 512)

    def test_data_area_of_4_gib_and_more_is_sized_in_64_bits(self):
        for geometry, data in [((8192, 16, 64), 1 << 32), ((16383, 16, 63), 16383 * 16 * 63 * 512)]:
            with self.subTest(geometry=geometry):
                self.assert_ok(self.run_hdfgen(*map(str, geometry), self.path()))
                self.assertEqual(os.stat(self.path()).st_size, 534 + data)
                with open(self.path(), "rb") as f:
                    header = f.read(534)
                self.assertEqual(header, expected_header(*geometry))
                os.unlink(self.path())

    def test_existing_file_is_emptied_and_rewritten(self):
        with open(self.path(), "wb") as f:
            f.write(b"\xff" * 100000)
        self.assert_ok(self.run_hdfgen("1", "2", "3", self.path()))
        self.assertEqual(self.read(), expected_image(1, 2, 3))

    def test_too_few_arguments_print_usage_and_create_nothing(self):
        for args in [(), ("1", "2", "3"), ("-c", "1", "2", self.path())]:
            with self.subTest(args=args):
                result = self.run_hdfgen(*args)
                self.assert_fails(result, HDFGEN + ": " + USAGE.format(HDFGEN))
                self.assertEqual(os.listdir(self.dir), [])
        # The invoked name, not the file's, begins the message.
        self.assert_fails(self.run_hdfgen(argv0="mkhdf"), "mkhdf: " + USAGE.format("mkhdf"))

    def test_bad_options_are_complained_about_and_skipped(self):
        result = self.run_hdfgen("-x", "1", "1", "1", self.path())
        self.assertEqual((result.returncode, result.stderr), (0, HDFGEN + ": invalid option -- 'x'\n"))
        self.assertEqual(self.read(), expected_image(1, 1, 1))

        result = self.run_hdfgen("1", "1", "1", self.path(), "-v")
        self.assertEqual((result.returncode, result.stderr),
                         (0, HDFGEN + ": option requires an argument -- 'v'\n"))
        self.assertEqual(self.read(), expected_image(1, 1, 1))

    def test_path_that_cannot_be_created(self):
        missing = os.path.join(self.dir, "no such folder", "disk.hdf")
        self.assert_fails(self.run_hdfgen("1", "1", "1", missing),
                          "%s: error opening '%s': No such file or directory\n" % (HDFGEN, missing))
        self.assert_fails(self.run_hdfgen("1", "1", "1", self.dir),
                          "%s: error opening '%s': Is a directory\n" % (HDFGEN, self.dir))

    def test_folder_that_cannot_be_written(self):
        folder = os.path.join(self.dir, "locked")
        os.mkdir(folder)
        target = os.path.join(folder, "disk.hdf")
        if os.geteuid() == 0:
            # Root writes anywhere it has permission bits for; a read-only mount stops it.
            command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro,size=64k none "$1" && exec "$2" 1 1 1 "$3"',
                       "sh", folder, HDFGEN, target]
            expected_error = "Read-only file system"
        else:
            os.chmod(folder, 0o555)
            command = [HDFGEN, "1", "1", "1", target]
            expected_error = "Permission denied"
        result = subprocess.run(command, capture_output=True, text=True)
        self.assert_fails(result, "%s: error opening '%s': %s\n" % (HDFGEN, target, expected_error))

    def test_full_device(self):
        for mode in ((), ("-s",)):
            with self.subTest(mode=mode):
                self.assert_fails(self.run_hdfgen(*mode, "1", "1", "1", "/dev/full"),
                                  "%s: could write only 0 header bytes out of 534 to '/dev/full'\n" % HDFGEN)

    def test_short_data_write_and_failed_lengthening(self):
        limit = 534 + 1536 * 1024  # the second 1 MiB write is cut short

        def file_size_limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        data = 8 * 1024 * 1024
        result = self.run_hdfgen("-s", "16", "16", "64", self.path(), preexec=file_size_limit)
        self.assert_fails(result, "%s: could write only %d bytes out of %d to '%s'"
                          % (HDFGEN, limit - 534, data, self.path()))
        self.assertEqual(os.stat(self.path()).st_size, limit)  # left on disk as written

        result = self.run_hdfgen("16", "16", "64", self.path(), preexec=file_size_limit)
        self.assert_fails(result, "%s: error truncating '%s': File too large\n" % (HDFGEN, self.path()))
        self.assertEqual(len(self.read()), 534)

    @unittest.skipUnless(os.geteuid() == 0, "needs root for a private mount")
    def test_disk_full_while_writing_data(self):
        folder = os.path.join(self.dir, "small")
        os.mkdir(folder)
        target = os.path.join(folder, "disk.hdf")
        script = 'mount -t tmpfs -o size=1m none "$1" && "$2" -s 16 16 64 "$3"; echo " status=$?"; ls -l "$3"'
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", folder, HDFGEN, target],
                                capture_output=True, text=True)
        # The 1 MiB file system holds the header and the first 1048042 data bytes.
        self.assertEqual(result.stderr, "%s: could write only %d bytes out of 8388608 to '%s'"
                         % (HDFGEN, 1048576 - 534, target))
        self.assertIn(" status=1", result.stdout)

    def test_error_reported_only_at_close(self):
        env = dict(os.environ, LD_PRELOAD=os.environ["HDFGEN_CLOSE_FAULT"], HDFGEN_FAIL_CLOSE=self.path(),
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        for mode in ((), ("-s",)):
            with self.subTest(mode=mode):
                result = self.run_hdfgen(*mode, "2", "2", "2", self.path(), env=env)
                self.assert_fails(result, "%s: error closing '%s': Disk quota exceeded\n" % (HDFGEN, self.path()))

    def test_negative_geometry_is_refused_before_the_file_is_touched(self):
        with open(self.path(), "wb") as f:
            f.write(b"keep me")
        for geometry, what, text in [(("-1", "16", "63"), "cylinders", "-1"),
                                     (("100", " -16", "63"), "heads", " -16"),
                                     (("100", "16", "-63x"), "sectors", "-63x")]:
            with self.subTest(geometry=geometry):
                result = self.run_hdfgen("-s", "--", *geometry, self.path())
                self.assert_fails(result, "%s: the number of %s must not be negative: '%s'\n"
                                  % (HDFGEN, what, text))
                self.assertEqual(self.read(), b"keep me")

    def test_geometry_too_large_for_any_file(self):
        result = self.run_hdfgen("4294967296", "65536", "65536", self.path())
        self.assert_fails(result, "%s: a geometry of 4294967296 cylinders, 65536 heads and 65536 sectors "
                                  "is too large for a file\n" % HDFGEN)
        self.assertFalse(os.path.exists(self.path()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
