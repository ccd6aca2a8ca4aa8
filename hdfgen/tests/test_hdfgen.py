#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""hdfgen as a user runs it: files on disk, standard error and exit status."""
import errno
import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import unittest

HDFGEN = os.path.join(os.environ["SUITE_STAGE"], "bin", "hdfgen")
BLOCK = 1 << 20  # hdfgen writes at most this much per call, starting on its boundaries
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

    def preloaded(self, library, **variables):
        return dict(os.environ, LD_PRELOAD=library, **variables,
                    ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")

    def logging_writes(self, **variables):
        """An environment in which hdfgen's writes to files in self.dir go to the log self.write_log."""
        log_folder = tempfile.mkdtemp(prefix="hdfgen-log.")
        self.addCleanup(shutil.rmtree, log_folder, True)
        self.write_log = os.path.join(log_folder, "writes.log")
        return self.preloaded(os.environ["HDFGEN_WRITE_LOG_LIBRARY"], HDFGEN_LOG_WRITES_IN=self.dir,
                              HDFGEN_WRITE_LOG=self.write_log, **variables)

    def run_logging_writes(self, *args):
        """Runs hdfgen on self.path() and returns its write calls to it as (offset, requested, returned)."""
        self.assert_ok(self.run_hdfgen(*args, self.path(), env=self.logging_writes()))
        with open(self.write_log) as f:
            writes = [tuple(map(int, line.split())) for line in f if line != "fsync\n"]
        os.unlink(self.write_log)
        return writes

    @staticmethod
    def file_size_limit(limit):
        """A preexec hook: a shell's ulimit -f, whose SIGXFSZ kills a program that does not ignore it."""
        def apply():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return apply

    def make_old_image(self):
        with open(self.path(), "wb") as f:
            f.write(b"old image")

    def assert_old_image_kept(self):
        """After a failure: the old file as it was, and no part of the new one beside it."""
        self.assertEqual(os.listdir(self.dir), ["disk.hdf"])
        self.assertEqual(self.read(), b"old image")

    def set_access_list(self, path, kind, entries):
        try:
            os.setxattr(path, kind, entries)
        except OSError as error:
            if error.errno != errno.EOPNOTSUPP:
                raise
            self.skipTest("the test folder's file system has no access lists")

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

    def test_writes_are_whole_blocks_on_block_boundaries(self):
        for options, geometry, header in [
            (("-s",), (16, 16, 64), 534),           # 8 MiB of data: nine writes
            (("-s",), (1, 1, 2048), 534),           # 1 MiB of data: a full block and the header's 534
            (("-s", "-c", "-v1.0"), (3, 2, 5), 128),  # all of it below one block
            (("-s",), (0, 1, 1), 534),              # the header alone
            ((), (16, 16, 64), 534),                # lengthened: the header is the only write
        ]:
            with self.subTest(options=options, geometry=geometry):
                writes = self.run_logging_writes(*options, *map(str, geometry))
                size = os.stat(self.path()).st_size
                written = size if "-s" in options else header
                # Back to back from offset 0 over what is written, each write reported in full.
                offsets = [offset for offset, _, _ in writes]
                ends = [offset + returned for offset, requested, returned in writes if requested == returned]
                self.assertEqual([0] + ends, offsets + [written], writes)
                self.assertGreaterEqual(writes[0][1], header, writes)  # the header in a single call
                self.assertTrue(all(requested <= BLOCK for _, requested, _ in writes), writes)
                self.assertTrue(all(offset % BLOCK == 0 for offset in offsets), writes)

    def test_new_file_is_made_for_everyone_less_the_umask(self):
        for mask, mode in [(0, 0o666), (0o027, 0o640)]:
            with self.subTest(umask=oct(mask)):
                self.assert_ok(self.run_hdfgen("1", "1", "1", self.path(), preexec=lambda: os.umask(mask)))
                self.assertEqual(os.stat(self.path()).st_mode & 0o7777, mode)
                os.unlink(self.path())

    def test_zero_or_non_numeric_geometry_gives_header_only(self):
        longest = (1 << 63) - 1  # what strtol makes of a number past a long
        for geometry, values in [
            (("0", "16", "63"), (0, 16, 63)),
            (("100", "abc", "63"), (100, 0, 63)),
            (("100", "16", ""), (100, 16, 0)),
            (("x1", "1", "1"), (0, 1, 1)),
            # A zero beside values whose product alone would pass 64 bits.
            (("99999999999999999999", "0", "1"), (longest, 0, 1)),
            (("1", "36028797018963968", "0"), (1, 1 << 55, 0)),
        ]:
            with self.subTest(geometry=geometry):
                for mode in ((), ("-s",)):
                    self.assert_ok(self.run_hdfgen(*mode, *geometry, self.path()))
                    self.assertEqual(self.read(), expected_header(*values))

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
        os.chmod(self.path(), 0o604)
        if os.geteuid() == 0:
            os.chown(self.path(), 65534, 65534)
        before = os.stat(self.path())
        self.assert_ok(self.run_hdfgen("1", "2", "3", self.path(), preexec=lambda: os.umask(0o077)))
        self.assertEqual(self.read(), expected_image(1, 2, 3))
        after = os.stat(self.path())
        # The old file's mode and owner, not the umask's, as rewriting it in place gives.
        self.assertEqual((after.st_mode, after.st_uid, after.st_gid), (before.st_mode, before.st_uid, before.st_gid))
        self.assertEqual(os.listdir(self.dir), ["disk.hdf"])

    def test_access_list_of_the_old_file_is_kept(self):
        # An old image that a second user may write through its access list
        # (setfacl -m u:4243:rw): the new one lets that user write it too.
        entry = lambda tag, perm, ident=0xFFFFFFFF: struct.pack("<HHI", tag, perm, ident)
        access_list = struct.pack("<I", 2) + b"".join([
            entry(0x01, 6), entry(0x02, 6, 4243), entry(0x04, 4), entry(0x10, 6), entry(0x20, 4)])
        self.make_old_image()
        self.set_access_list(self.path(), "system.posix_acl_access", access_list)
        for options in [(), ("-s",)]:
            with self.subTest(options=options):
                self.assert_ok(self.run_hdfgen(*options, "1", "2", "3", self.path()))
                self.assertEqual(self.read(), expected_image(1, 2, 3))
                self.assertEqual(os.getxattr(self.path(), "system.posix_acl_access"), access_list)
                self.assertEqual(os.stat(self.path()).st_mode & 0o7777, 0o664)
        # Nor does the folder's default list open an old image that had none.
        os.unlink(self.path())
        self.make_old_image()
        os.chmod(self.path(), 0o640)
        os.setxattr(self.dir, "system.posix_acl_default", access_list)
        self.assert_ok(self.run_hdfgen("1", "2", "3", self.path()))
        self.assertNotIn("system.posix_acl_access", os.listxattr(self.path()))
        self.assertEqual(os.stat(self.path()).st_mode & 0o7777, 0o640)

    def test_new_file_in_a_folder_with_a_default_access_list(self):
        # A team folder (setfacl -d -m u:4243:rw): a new image is as open to
        # the team as any file made there for everyone, whatever the umask.
        entry = lambda tag, perm, ident=0xFFFFFFFF: struct.pack("<HHI", tag, perm, ident)
        default_list = struct.pack("<I", 2) + b"".join([
            entry(0x01, 6), entry(0x02, 6, 4243), entry(0x04, 4), entry(0x10, 6), entry(0x20, 4)])
        self.set_access_list(self.dir, "system.posix_acl_default", default_list)
        os.close(os.open(self.path("made"), os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o666))
        for options in [(), ("-s",)]:
            with self.subTest(options=options):
                self.assert_ok(self.run_hdfgen(*options, "1", "1", "1", self.path(),
                                               preexec=lambda: os.umask(0o077)))
                self.assertEqual(os.getxattr(self.path(), "system.posix_acl_access"),
                                 os.getxattr(self.path("made"), "system.posix_acl_access"))
                self.assertEqual(os.stat(self.path()).st_mode, os.stat(self.path("made")).st_mode)
                os.unlink(self.path())

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as two users")
    def test_image_of_a_team_member_keeps_its_group(self):
        # A shared folder of group 4242: one member replaces another's image,
        # which must stay the group's to write, as rewriting it in place keeps it.
        os.chmod(self.dir, 0o755)
        team = self.path("team")
        os.mkdir(team)
        os.chown(team, 65533, 4242)
        os.chmod(team, 0o775)
        image = os.path.join(team, "disk.hdf")
        with open(image, "wb") as f:
            f.write(b"old image")
        os.chown(image, 65533, 4242)
        os.chmod(image, 0o664)

        def as_member():
            os.setgroups([4242])
            os.setgid(65534)
            os.setuid(65534)
        self.assert_ok(self.run_hdfgen("1", "2", "3", image, preexec=as_member))
        self.assertEqual(self.read(image), expected_image(1, 2, 3))
        after = os.stat(image)
        self.assertEqual((after.st_gid, after.st_mode & 0o7777), (4242, 0o664))

    def test_an_old_file_is_replaced_only_by_an_image_on_the_disk(self):
        # A new image is not synced; one that replaces an old file is, after
        # its last write; a sync that fails keeps the old file.
        for options in [(), ("-s",)]:
            with self.subTest(options=options):
                self.assert_ok(self.run_hdfgen(*options, "2", "2", "2", self.path(), env=self.logging_writes()))
                with open(self.write_log) as f:
                    self.assertNotIn("fsync\n", f.readlines())
                os.unlink(self.write_log)
                self.assert_ok(self.run_hdfgen(*options, "2", "2", "3", self.path(), env=self.logging_writes()))
                with open(self.write_log) as f:
                    self.assertEqual(f.readlines()[-1], "fsync\n")
                os.unlink(self.write_log)
                self.assertEqual(self.read(), expected_image(2, 2, 3))
                result = self.run_hdfgen(*options, "1", "1", "1", self.path(),
                                         env=self.logging_writes(HDFGEN_FSYNC_ERROR=str(errno.EIO)))
                self.assert_fails(result, f"{HDFGEN}: error syncing '{self.path()}': Input/output error\n")
                self.assertEqual(self.read(), expected_image(2, 2, 3))
                self.assertEqual(os.listdir(self.dir), ["disk.hdf"])
                os.unlink(self.path())

    def test_link_at_the_path_is_written_through(self):
        images = os.path.join(self.dir, "images")
        os.mkdir(images)
        # Stays for the chain that runs through it.
        os.symlink("images/old.hdf", self.path("to-old"))
        for name, target, replaced in [("to-old", None, "old.hdf"), ("dangling", "images/new.hdf", "new.hdf"),
                                       ("chain", "to-old", "old.hdf"),
                                       ("absolute", os.path.join(images, "old.hdf"), "old.hdf")]:
            with self.subTest(link=name):
                with open(os.path.join(images, "old.hdf"), "wb") as f:
                    f.write(b"old image")
                if target:
                    os.symlink(target, self.path(name))
                self.assert_ok(self.run_hdfgen("1", "1", "1", self.path(name)))
                # Every link of the chain as it was; the file at its end holds the image.
                self.assertEqual(os.readlink(self.path(name)), target or "images/old.hdf")
                self.assertEqual(os.readlink(self.path("to-old")), "images/old.hdf")
                self.assertEqual(self.read(os.path.join(images, replaced)), expected_image(1, 1, 1))
                self.assertTrue(all(not entry.startswith(".") for entry in os.listdir(self.dir) + os.listdir(images)))
                if target:
                    os.unlink(self.path(name))
                for entry in os.listdir(images):
                    os.unlink(os.path.join(images, entry))

    @unittest.skipUnless(os.geteuid() == 0, "needs root for a link of another user and a private mount")
    def test_link_in_a_shared_folder_is_followed_only_where_the_kernel_would(self):
        # A sticky folder everyone writes to (/tmp), where another user may
        # plant a link to a file of ours; the kernel's protected_symlinks,
        # which a private mount lets the test set, decides as for creat.
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.chown(shared, 65533, 65533)
        victim, planted = self.path("victim"), os.path.join(shared, "disk.hdf")
        setting = self.path("protected_symlinks")
        for protected, link_owner, target, followed in [
            ("1\n", 65534, victim, False),
            ("1\n", 65534, self.path("new.hdf"), False),   # dangling: nothing made at its end
            ("1\n", 0, victim, True),                      # the follower's own link
            ("1\n", 65533, victim, True),                  # the folder owner's
            ("0\n", 65534, victim, True),
        ]:
            with self.subTest(protected=protected, owner=link_owner, target=target):
                for leftover in (planted, self.path("new.hdf")):
                    if os.path.lexists(leftover):
                        os.unlink(leftover)
                with open(victim, "wb") as f:
                    f.write(b"old image")
                with open(setting, "w") as f:
                    f.write(protected)
                os.symlink(target, planted)
                os.chown(planted, link_owner, link_owner, follow_symlinks=False)
                script = 'mount --bind "$1" /proc/sys/fs/protected_symlinks && exec "$2" 1 1 1 "$3"'
                result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", setting, HDFGEN, planted],
                                        capture_output=True, text=True)
                if followed:
                    self.assert_ok(result)
                    self.assertEqual(self.read(target), expected_image(1, 1, 1))
                else:
                    self.assert_fails(result, "%s: error opening '%s': Permission denied\n" % (HDFGEN, planted))
                    self.assertEqual(self.read(victim), b"old image")
                    self.assertFalse(os.path.exists(self.path("new.hdf")))
                self.assertEqual(os.listdir(shared), ["disk.hdf"])
                self.assertTrue(os.path.islink(planted))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user and for a private mount")
    def test_file_of_another_user_in_a_sticky_folder(self):
        # Only the file's owner, the folder's or root may rename over it in
        # /tmp, and the kernel's protected_regular, which a private mount lets
        # the test set, keeps even root from opening it there as creat would:
        # whoever may not is told before a byte is written, not after.
        os.chmod(self.dir, 0o755)
        shared = self.path("shared")
        os.mkdir(shared)
        image = os.path.join(shared, "disk.hdf")
        setting = self.path("protected_regular")
        denied, not_permitted = "Permission denied", "Operation not permitted"
        for folder_mode, folder_owner, user, protected, error in [
            (0o1777, 65532, 65534, "0", not_permitted),
            (0o1777, 65532, 65534, "1", denied),
            (0o1777, 65532, 65533, "2", None),    # the file's owner
            (0o1777, 65532, 0, "0", None),
            (0o1777, 65532, 0, "1", denied),
            (0o1777, 65533, 0, "2", None),        # a file of the folder's owner
            (0o1770, 65532, 0, "1", None),        # a sticky folder only its group writes to
            (0o1770, 65532, 0, "2", denied),
        ]:
            with self.subTest(folder=(oct(folder_mode), folder_owner), user=user, protected=protected):
                os.chmod(shared, folder_mode)
                os.chown(shared, folder_owner, folder_owner)
                with open(image, "wb") as f:
                    f.write(b"old image")
                os.chown(image, 65533, 65533)
                os.chmod(image, 0o666)
                with open(setting, "w") as f:
                    f.write(protected + "\n")
                as_user = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] if user else []
                script = 'mount --bind "$1" /proc/sys/fs/protected_regular && shift && exec "$@"'
                result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", setting, *as_user,
                                         HDFGEN, "-s", "16", "16", "64", image], capture_output=True, text=True)
                if error:
                    self.assert_fails(result, "%s: error opening '%s': %s\n" % (HDFGEN, image, error))
                    self.assertEqual(self.read(image), b"old image")
                else:
                    self.assert_ok(result)
                    self.assertEqual(self.read(image), expected_image(16, 16, 64))
                self.assertEqual(os.listdir(shared), ["disk.hdf"])

    def test_what_is_not_a_file_at_the_path_is_left_alone(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        os.symlink("fifo", self.path("to-fifo"))
        os.symlink(os.path.join(self.dir, "loop"), self.path("loop"))
        cases = [(fifo, "not a regular file"), (self.path("to-fifo"), "not a regular file"),
                 ("/dev/stdin", "not a regular file"),  # a pipe, through a link that names no file
                 (self.path("loop"), "Too many levels of symbolic links")]
        if os.geteuid() == 0:
            # A device of our own: a fault here must never replace one in /dev.
            os.mknod(self.path("full"), stat.S_IFCHR | 0o600, os.makedev(1, 7))
            cases.append((self.path("full"), "not a regular file"))
        for mode in ((), ("-s",)):
            for path, error in cases:
                with self.subTest(mode=mode, path=path):
                    # A FIFO without a reader would hold a blocking open for ever.
                    result = subprocess.run([HDFGEN, *mode, "1", "1", "1", path], capture_output=True, text=True,
                                            input="", timeout=20)
                    self.assert_fails(result, "%s: error opening '%s': %s\n" % (HDFGEN, path, error))
        self.assertTrue(os.path.islink(self.path("to-fifo")))
        self.assertEqual(sorted(set(os.listdir(self.dir)) - {"full"}), ["fifo", "loop", "to-fifo"])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        if os.geteuid() == 0:
            self.assertTrue(stat.S_ISCHR(os.lstat(self.path("full")).st_mode))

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

    def test_header_write_that_fails_or_is_cut_short(self):
        self.make_old_image()
        for mode in ((), ("-s",)):
            # A file-size limit of 0 fails the header write; one below the header cuts it short.
            for revision, header, limit in (("1.1", 534, 0), ("1.1", 534, 100), ("1.0", 128, 100)):
                with self.subTest(mode=mode, revision=revision, limit=limit):
                    result = self.run_hdfgen(*mode, "-v", revision, "1", "1", "1", self.path(),
                                             preexec=self.file_size_limit(limit))
                    self.assert_fails(result, "%s: could write only %d header bytes out of %d to '%s'\n"
                                      % (HDFGEN, limit, header, self.path()))
                    self.assert_old_image_kept()

    def test_short_data_write_and_failed_lengthening(self):
        self.make_old_image()
        data = 8 * 1024 * 1024
        # The second 1 MiB write cut short, or refused as it starts at the limit.
        for limit in (534 + 1536 * 1024, BLOCK):
            with self.subTest(limit=limit):
                result = self.run_hdfgen("-s", "16", "16", "64", self.path(), preexec=self.file_size_limit(limit))
                self.assert_fails(result, "%s: could write only %d bytes out of %d to '%s'"
                                  % (HDFGEN, limit - 534, data, self.path()))
                self.assert_old_image_kept()

        result = self.run_hdfgen("16", "16", "64", self.path(), preexec=self.file_size_limit(BLOCK))
        self.assert_fails(result, "%s: error truncating '%s': File too large\n" % (HDFGEN, self.path()))
        self.assert_old_image_kept()

    def test_messages_never_land_in_the_image(self):
        # With standard error (and output) closed, the image's descriptor would be 2.
        def closed(*fds):
            limit = self.file_size_limit(BLOCK)
            return lambda: (limit(), [os.close(fd) for fd in fds])
        for fds in ((2,), (1, 2), (0, 1, 2)):
            with self.subTest(closed=fds):
                self.make_old_image()
                result = self.run_hdfgen("16", "16", "64", self.path(), preexec=closed(*fds))
                self.assertEqual(result.returncode, 1)
                self.assert_old_image_kept()
                self.assertEqual(self.run_hdfgen("-x", "1", "1", "1", self.path(), preexec=closed(*fds)).returncode, 0)
                self.assertEqual(self.read(), expected_image(1, 1, 1))

    @unittest.skipUnless(os.geteuid() == 0, "needs root for a private mount")
    def test_disk_full_while_writing_data(self):
        folder = os.path.join(self.dir, "small")
        os.mkdir(folder)
        target = os.path.join(folder, "disk.hdf")
        script = ('mount -t tmpfs -o size=1m none "$1" && echo old > "$3" && "$2" -s 16 16 64 "$3";'
                  ' echo " status=$?"; ls -A "$1"; cat "$3"')
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", folder, HDFGEN, target],
                                capture_output=True, text=True)
        # The 1 MiB file system holds the old file's one page, the header and the data bytes up to its end.
        self.assertEqual(result.stderr, "%s: could write only %d bytes out of 8388608 to '%s'"
                         % (HDFGEN, 1048576 - 4096 - 534, target))
        self.assertEqual(result.stdout, " status=1\ndisk.hdf\nold\n")

    def test_error_reported_only_at_close(self):
        env = self.preloaded(os.environ["HDFGEN_CLOSE_FAULT"], HDFGEN_FAIL_CLOSE_IN=self.dir)
        self.make_old_image()
        for mode in ((), ("-s",)):
            with self.subTest(mode=mode):
                result = self.run_hdfgen(*mode, "2", "2", "2", self.path(), env=env)
                self.assert_fails(result, "%s: error closing '%s': Disk quota exceeded\n" % (HDFGEN, self.path()))
                self.assert_old_image_kept()

    def test_signal_while_writing_keeps_the_old_file(self):
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        # SIGXCPU is what a CPU-time limit (ulimit -t) sends a long written-out run;
        # SIGKILL, which no handler sees, is a kill -9 or the out-of-memory killer,
        # after which only a file system that makes files without a name leaves nothing.
        for unnamed in ({}, {"HDFGEN_NO_UNNAMED_FILES": "1"}):
            self.make_old_image()
            signals = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGXCPU) + ((signal.SIGKILL,) * (not unnamed))
            for sig in signals:
                with self.subTest(signal=sig.name, unnamed_files=not unnamed):
                    # Before the third write: the header's block and one more are in the new file.
                    env = self.logging_writes(HDFGEN_SIGNAL_AT_WRITE="3 %d" % sig, **unnamed)
                    result = self.run_hdfgen("-s", "16", "16", "64", self.path(), env=env, preexec=no_core)
                    self.assertEqual(result.returncode, -sig, result.stderr)
                    with open(self.write_log) as f:
                        self.assertEqual(len(f.readlines()), 2)
                    self.assert_old_image_kept()

            # A hangup the caller ignores (nohup) does not end the run.
            env = self.logging_writes(HDFGEN_SIGNAL_AT_WRITE="3 %d" % signal.SIGHUP, **unnamed)
            ignore_hangup = lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)
            self.assert_ok(self.run_hdfgen("-s", "16", "16", "64", self.path(), env=env, preexec=ignore_hangup))
            self.assertEqual(self.read(), expected_image(16, 16, 64))
            self.assertEqual(os.listdir(self.dir), ["disk.hdf"])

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
        too_large = "%s: a geometry of %d cylinders, %d heads and %d sectors is too large for a file\n"
        largest_offset = (1 << 63) - 1
        # Compact, 256 x cylinders bytes: 2^63 - 512 of data fits beside a 128-byte header only.
        compact_cylinders = (1 << 55) - 2
        for options, geometry in [
            ((), (4294967296, 65536, 65536)),         # the data size alone is past 64 bits
            ((), (2147483648, 65536, 200)),           # past the largest file offset
            (("-s",), (2147483648, 65536, 200)),
            (("-c",), (compact_cylinders, 1, 1)),     # 534 + 2^63 - 512 bytes
        ]:
            with self.subTest(options=options, geometry=geometry):
                # Should the check miss it, the limit stops the writes before the disk fills.
                result = self.run_hdfgen(*options, *map(str, geometry), self.path(),
                                         preexec=self.file_size_limit(BLOCK))
                self.assert_fails(result, too_large % (HDFGEN, *geometry))
                self.assertFalse(os.path.exists(self.path()))

        # One header size less, the same data area fits, and only the file system refuses it.
        self.assertLessEqual(128 + 256 * compact_cylinders, largest_offset)
        result = self.run_hdfgen("-c", "-v1.0", str(compact_cylinders), "1", "1", self.path(),
                                 preexec=self.file_size_limit(BLOCK))
        self.assert_fails(result, "%s: error truncating '%s': File too large\n" % (HDFGEN, self.path()))
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
