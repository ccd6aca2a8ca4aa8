// SPDX-License-Identifier: GPL-2.0-or-later
// A standard descriptor that whoever started the program left closed would
// be taken by the next file or socket opened (an image, the display's
// connection), and what is printed would go into that. Each closed one is
// opened on /dev/null instead; open() gives the lowest free number, the one
// that was closed. Plain POSIX, for programs that link the C library alone.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

inline void keep_standard_descriptors_open()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        // Should one fail to open, the next would take its number instead.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0)
            return;
}
