// SPDX-License-Identifier: GPL-2.0-or-later
// The one way to replace a file in a user's folders. The new content goes to
// a temporary file beside the old one, reaches the disk, and is renamed over
// it, so that a crash or a full disk at any moment leaves either the old file
// or the new one, never a part of either; until it is complete the new file
// has no name, so that even a kill -9 leaves nothing behind. A link is
// written through: its target is replaced and the link stays, as an editor
// saving in place would leave it; but only a link of our own (or of root's),
// lest one that another user planted in a folder of theirs, say the home
// folder of a program run as root, turn the save onto a file of ours. The old
// file's mode and owner are kept.
#pragma once

#include "unique_fd.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

struct UserFileWrite {
    enum Step {
        DONE,
        RESOLVE,  // following a link to the file it names
        CHECK,    // the old file: not a regular file, or not ours to write
        CREATE,   // making the temporary file
        WRITE,
        SYNC,
        CLOSE,
        RENAME,
    };
    Step step = DONE;
    int error = 0;  // errno of the failed step
    explicit operator bool() const { return step == DONE; }
};

inline const char *user_file_step_name(UserFileWrite::Step step)
{
    switch (step) {
    case UserFileWrite::RESOLVE:
        return "following the link";
    case UserFileWrite::CHECK:
        return "checking the old file";
    case UserFileWrite::CREATE:
        return "creating the temporary file";
    case UserFileWrite::WRITE:
        return "writing";
    case UserFileWrite::SYNC:
        return "syncing";
    case UserFileWrite::CLOSE:
        return "closing";
    case UserFileWrite::RENAME:
        return "renaming the temporary file";
    case UserFileWrite::DONE:
        break;
    }
    return "saving";
}

namespace user_file_detail {

// Links followed at most this deep, as the kernel does.
inline constexpr int MOST_LINKS = 40;

// The file a chain of links ends at (which need not exist yet), or the
// path itself when it is no link. False with errno set on a loop or an
// unreadable link.
inline bool resolve_links(std::string &path)
{
    for (int depth = 0; depth < MOST_LINKS; depth++) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        if (status.st_uid != geteuid() && status.st_uid != 0) {
            errno = EACCES;
            return false;
        }
        gchar *target = g_file_read_link(path.c_str(), nullptr);
        if (!target) {
            errno = EINVAL;
            return false;
        }
        if (g_path_is_absolute(target)) {
            path = target;
        } else {
            gchar *folder = g_path_get_dirname(path.c_str());
            gchar *joined = g_build_filename(folder, target, nullptr);
            path = joined;
            g_free(joined);
            g_free(folder);
        }
        g_free(target);
    }
    errno = ELOOP;
    return false;
}

// Holds back the signal a write past the file-size limit sends, for this
// thread and the scope, so that such a write fails with EFBIG and the save
// cleans up and says so, where the signal's default would end the program
// and leave the temporary file behind. A signal the write raised is taken
// before the mask is given back.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&size_signal_);
        sigaddset(&size_signal_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &size_signal_, &old_mask_);
    }
    ~FileSizeSignalHeld()
    {
        int saved_errno = errno;
        sigset_t pending;
        if (!sigismember(&old_mask_, SIGXFSZ) && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
            const struct timespec now = {0, 0};
            while (sigtimedwait(&size_signal_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        errno = saved_errno;
    }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t size_signal_;
    sigset_t old_mask_;
};

inline bool write_all(int fd, std::string_view contents)
{
    FileSizeSignalHeld held;
    while (!contents.empty()) {
        ssize_t written = write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        contents.remove_prefix(size_t(written));
    }
    return true;
}

// The name by which this process reaches the file open at `fd`.
inline std::string descriptor_path(int fd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// A file without a name in `folder`, named later by name_unnamed; none
// where the file system cannot make one or /proc is missing to name it.
inline UniqueFd create_unnamed(const std::string &folder, mode_t mode)
{
    UniqueFd fd(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd && access(descriptor_path(fd.get()).c_str(), F_OK) != 0)
        return UniqueFd();
    return fd;
}

// Gives the unnamed file at `fd` the name `temporary` ends in six X, made
// unique. False with errno set.
inline bool name_unnamed(int fd, std::string &temporary)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string link = descriptor_path(fd);
    const std::string pattern = temporary;
    for (int attempt = 0; attempt < 100; attempt++) {
        temporary = pattern;
        for (size_t i = temporary.size() - 6; i < temporary.size(); i++)
            temporary[i] = LETTERS[g_random_int_range(0, sizeof LETTERS - 1)];
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace user_file_detail

// Replaces the file at path with contents. A new file gets new_mode (less
// the umask): 0600 for private data. On failure the old file is left as it
// was, the temporary file is gone, and the log says which step failed (as
// a message, never a warning that a fatal-warnings run would end on: the
// program tells the user in its own words).
inline UserFileWrite user_file_replace(const char *path, std::string_view contents, mode_t new_mode)
{
    using namespace user_file_detail;
    std::string target = path;
    auto failed = [path](UserFileWrite::Step step, int error) {
        g_message("cannot save %s: %s: %s", path, user_file_step_name(step), g_strerror(error));
        return UserFileWrite{step, error};
    };
    if (!resolve_links(target))
        return failed(UserFileWrite::RESOLVE, errno);

    struct stat old;
    bool have_old = lstat(target.c_str(), &old) == 0;
    if (have_old) {
        // Something other than a file (a FIFO, a device, a folder) is never
        // replaced; nor a file its owner made read-only, which opening it for
        // writing would refuse too (root included).
        if (S_ISDIR(old.st_mode))
            return failed(UserFileWrite::CHECK, EISDIR);
        if (!S_ISREG(old.st_mode))
            return failed(UserFileWrite::CHECK, EINVAL);
        bool writable = old.st_uid == geteuid() ? (old.st_mode & S_IWUSR) != 0 : access(target.c_str(), W_OK) == 0;
        if (!writable)
            return failed(UserFileWrite::CHECK, EACCES);
    }

    // A short name, so that any name the folder can hold can be saved.
    gchar *folder_name = g_path_get_dirname(target.c_str());
    std::string folder = folder_name;
    g_free(folder_name);
    std::string temporary = folder + "/.tmp-XXXXXX";
    UniqueFd fd = create_unnamed(folder, new_mode);
    bool named = !fd;
    // Where there can be no unnamed file, exclusive creation: a link planted
    // at the temporary name is never followed.
    if (named)
        fd = UniqueFd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, int(new_mode)));
    if (!fd)
        return failed(UserFileWrite::CREATE, errno);
    auto discard = [&](UserFileWrite::Step step) {
        int error = errno;
        fd = UniqueFd();
        if (named)
            g_unlink(temporary.c_str());
        return failed(step, error);
    };
    if (have_old) {
        // Owner first: changing it clears the set-id bits that the mode restores.
        // Either may be refused (the file is someone else's); the new file then
        // keeps ours, as a rewrite by another user would.
        if (fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
        if (fchmod(fd.get(), old.st_mode & 07777) != 0) {
        }
    }
    if (!write_all(fd.get(), contents))
        return discard(UserFileWrite::WRITE);
    if (fsync(fd.get()) != 0)
        return discard(UserFileWrite::SYNC);
    if (!named) {
        if (!name_unnamed(fd.get(), temporary))
            return discard(UserFileWrite::RENAME);
        named = true;
    }
    if (fd.close() != 0)
        return discard(UserFileWrite::CLOSE);
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return discard(UserFileWrite::RENAME);
    // The rename itself lasts once the folder is on disk too.
    UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd)
        fsync(folder_fd.get());
    return {};
}

inline UserFileWrite user_file_replace(const std::string &path, std::string_view contents, mode_t new_mode)
{
    return user_file_replace(path.c_str(), contents, new_mode);
}
