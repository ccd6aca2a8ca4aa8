/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Preloaded by the tests: close(2) on a file in the folder named by
 * HDFGEN_FAIL_CLOSE_IN still closes it, then reports EDQUOT, as a network
 * file system does when a quota is exceeded on the data it flushes at close. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int close(int fd)
{
    static int (*real_close)(int);
    if (!real_close)
        real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");

    const char *folder = getenv("HDFGEN_FAIL_CLOSE_IN");
    int matches = 0;
    if (folder) {
        char link[64], path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t length = readlink(link, path, sizeof path - 1);
        if (length > 0) {
            path[length] = '\0';
            char *slash = strrchr(path, '/');
            if (slash) {
                *slash = '\0';
                matches = strcmp(path, folder) == 0;
            }
        }
    }
    int result = real_close(fd);
    if (matches && result == 0) {
        errno = EDQUOT;
        return -1;
    }
    return result;
}
