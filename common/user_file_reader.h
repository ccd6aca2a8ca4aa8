// SPDX-License-Identifier: GPL-2.0-or-later
// The one way to read a file from a user's folders. Anything may sit under
// the name: a FIFO that would block the reader forever, a device that never
// ends, a folder, a huge file. Only a regular file is read; links are
// followed. A refusal is logged with its cause, except a file that is simply
// not there, which is the ordinary case of a file not yet made.
#pragma once

#include "unique_fd.h"

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// No size bound: only for files the program itself made and may need whole.
inline constexpr off_t USER_FILE_NO_LIMIT = -1;

namespace user_file_detail {

inline void log_refusal(const char *path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        g_debug("not reading %s: %s", path, g_strerror(error));
    else if (error == EFBIG)
        g_message("not reading %s: it is larger than this program reads", path);
    else
        g_message("not reading %s: %s", path, g_strerror(error));
}

}  // namespace user_file_detail

// Opens a regular file for reading (blocking, close-on-exec), or returns an
// empty owner with errno set: EISDIR for a folder, EINVAL for any other kind
// that is not a regular file, EFBIG when it holds more than most_bytes
// (bytes; USER_FILE_NO_LIMIT for none). status, when given, receives fstat's.
inline UniqueFd user_file_open(const char *path, off_t most_bytes = USER_FILE_NO_LIMIT,
                               struct stat *status = nullptr)
{
    // Without blocking, so that a FIFO with no writer cannot stop us here.
    UniqueFd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat own;
    struct stat *checked = status ? status : &own;
    int error = 0;
    if (!fd)
        error = errno;
    else if (fstat(fd.get(), checked) != 0)
        error = errno;
    else if (S_ISDIR(checked->st_mode))
        error = EISDIR;
    else if (!S_ISREG(checked->st_mode))
        error = EINVAL;
    else if (most_bytes != USER_FILE_NO_LIMIT && checked->st_size > most_bytes)
        error = EFBIG;
    else if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        user_file_detail::log_refusal(path, error);
        errno = error;
        return UniqueFd();
    }
    return fd;
}

// The whole content of a regular file, or nothing with errno set as for
// user_file_open (EFBIG too when the file grows past most_bytes while read).
inline std::optional<std::string> user_file_read(const char *path, off_t most_bytes = USER_FILE_NO_LIMIT)
{
    struct stat status;
    UniqueFd fd = user_file_open(path, most_bytes, &status);
    if (!fd)
        return std::nullopt;
    std::string contents;
    // One byte past what fstat saw, so that the end is seen in one pass.
    contents.resize(size_t(status.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            if (most_bytes != USER_FILE_NO_LIMIT && off_t(filled) > most_bytes)
                break;
            size_t grown = contents.size() * 2;
            if (most_bytes != USER_FILE_NO_LIMIT && grown > size_t(most_bytes) + 1)
                grown = size_t(most_bytes) + 1;
            contents.resize(grown);
        }
        ssize_t got = read(fd.get(), contents.data() + filled, contents.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            user_file_detail::log_refusal(path, error);
            errno = error;
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += size_t(got);
    }
    if (most_bytes != USER_FILE_NO_LIMIT && off_t(filled) > most_bytes) {
        user_file_detail::log_refusal(path, EFBIG);
        errno = EFBIG;
        return std::nullopt;
    }
    contents.resize(filled);
    return contents;
}

inline std::optional<std::string> user_file_read(const std::string &path, off_t most_bytes = USER_FILE_NO_LIMIT)
{
    return user_file_read(path.c_str(), most_bytes);
}
