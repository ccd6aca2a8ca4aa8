/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Preloaded by the tests: every write(2) to a file in the folder named by
 * HDFGEN_LOG_WRITES_IN is passed on unchanged and appended to the file named
 * by HDFGEN_WRITE_LOG as one line "offset requested returned", so a test sees
 * how the image was cut into write calls whatever name it is written under.
 * With HDFGEN_SIGNAL_AT_WRITE="n s" the process sends itself signal s just
 * before the n-th such write (counting from 1), as a user's ^C would land.
 * An fsync(2) of such a file adds the line "fsync"; with HDFGEN_FSYNC_ERROR=e
 * it fails with errno e instead, as a disk that cannot take the data would.
 * With HDFGEN_NO_UNNAMED_FILES set, an open(2) with O_TMPFILE fails with
 * EOPNOTSUPP, as on a file system that cannot make files without a name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void *, size_t);

static int is_in_folder(int fd, const char *folder)
{
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    char *slash = strrchr(path, '/');
    if (!slash)
        return 0;
    *slash = '\0';
    return strcmp(path, folder) == 0;
}

static void maybe_signal(void)
{
    static int count;
    const char *plan = getenv("HDFGEN_SIGNAL_AT_WRITE");
    int at, sig;
    if (plan && sscanf(plan, "%d %d", &at, &sig) == 2 && ++count == at)
        raise(sig);
}

static void log_write(const char *log, off_t offset, size_t requested, ssize_t returned)
{
    char line[96];
    int length = snprintf(line, sizeof line, "%lld %zu %zd\n", (long long)offset, requested, returned);
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        abort();  /* a write left out of the log would pass unseen */
    if (real_write(fd, line, (size_t)length) != length)
        abort();
    close(fd);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    if (!real_write)
        real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");

    const char *folder = getenv("HDFGEN_LOG_WRITES_IN");
    const char *log = getenv("HDFGEN_WRITE_LOG");
    if (!folder || !log || !is_in_folder(fd, folder))
        return real_write(fd, buffer, count);

    maybe_signal();
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    const ssize_t returned = real_write(fd, buffer, count);
    const int saved_errno = errno;
    log_write(log, offset, count, returned);
    errno = saved_errno;
    return returned;
}

int fsync(int fd)
{
    static int (*real_fsync)(int);
    if (!real_fsync)
        real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (!real_write)
        real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");

    const char *folder = getenv("HDFGEN_LOG_WRITES_IN");
    const char *log = getenv("HDFGEN_WRITE_LOG");
    if (!folder || !log || !is_in_folder(fd, folder))
        return real_fsync(fd);
    const char *error = getenv("HDFGEN_FSYNC_ERROR");
    if (error) {
        errno = atoi(error);
        return -1;
    }
    int logged = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (logged < 0 || real_write(logged, "fsync\n", 6) != 6)
        abort();
    close(logged);
    return real_fsync(fd);
}

int open(const char *path, int flags, ...)
{
    static int (*real_open)(const char *, int, ...);
    if (!real_open)
        real_open = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("HDFGEN_NO_UNNAMED_FILES")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real_open(path, flags, mode);
}
