// SPDX-License-Identifier: GPL-2.0-or-later
#include "image_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int MOST_LINKS = 40;  // links followed in a chain, as the kernel does
constexpr char TEMPORARY_NAME[] = ".hdfgen-XXXXXX";

// Signals whose default action ends the process, other than the faults of a
// crash: each removes the new file first. SIGXCPU is a CPU-time limit
// (ulimit -t) reached by a long written-out image.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// Read by the signal handler, so plain storage; the name is complete before
// the flag is set, and both change only with the ending signals blocked.
char temporary_path[PATH_MAX];
volatile sig_atomic_t temporary_exists = 0;

void remove_temporary()
{
    if (temporary_exists) {
        unlink(temporary_path);
        temporary_exists = 0;
    }
}

void remove_temporary_and_end(int sig)
{
    remove_temporary();
    // The handler was reset to the default action on entry.
    raise(sig);
}

class EndingSignalsBlocked {
public:
    EndingSignalsBlocked()
    {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : ENDING_SIGNALS)
            sigaddset(&ending, sig);
        sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked &) = delete;
    EndingSignalsBlocked &operator=(const EndingSignalsBlocked &) = delete;

private:
    sigset_t before_;
};

void remove_temporary_at_the_end()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(remove_temporary);
    struct sigaction action = {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old;
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

constexpr char ACCESS_LIST[] = "system.posix_acl_access";

// Gives the new file the old file's access list, so that the users and
// groups it lets at the image still may; a list the new file took from the
// folder's default goes where the old file had none.
void copy_access_list(const char *old_file, int new_file)
{
    static char list[65536];  // the largest extended attribute
    const ssize_t size = getxattr(old_file, ACCESS_LIST, list, sizeof list);
    if (size >= 0) {
        if (fsetxattr(new_file, ACCESS_LIST, list, std::size_t(size), 0) != 0) {
        }
    } else if (errno == ENODATA) {
        if (fremovexattr(new_file, ACCESS_LIST) != 0) {
        }
    }
}

// Fills the six X that end `name` with letters until `make`, an exclusive
// creation under `name` that is false with errno set, finds a name no entry
// of the folder has. False with errno set.
template <typename Make>
bool with_unique_name(char *name, Make make)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr unsigned LETTER_COUNT = sizeof LETTERS - 1;
    char *letters = name + std::strlen(name) - 6;
    for (int attempt = 0; attempt < 100; attempt++) {
        uint64_t random;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            random = (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^ (uint64_t(getpid()) << 40) ^
                     uint64_t(attempt);
        }
        for (int i = 0; i < 6; i++, random /= LETTER_COUNT)
            letters[i] = LETTERS[random % LETTER_COUNT];
        if (make())
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// The name by which the process reaches the file open at `fd`.
void descriptor_path(int fd, char (&path)[32])
{
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

// A file without a name in the folder that `name` is in, which nothing can
// leave behind, not even a kill -9 or a crash; none where the file system or
// a missing /proc does not allow one to be named later.
UniqueFd create_unnamed(const char *name, std::size_t folder, mode_t mode)
{
    char path[PATH_MAX] = ".";
    if (folder > 0) {
        std::memcpy(path, name, folder);
        path[folder] = '\0';
    }
    UniqueFd fd(open(path, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    char link[32];
    if (fd)
        descriptor_path(fd.get(), link);
    if (!fd || faccessat(AT_FDCWD, link, F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        return UniqueFd();
    return fd;
}

// The folder that the entry at `path` is in. False with errno set.
bool stat_folder(const char *path, struct stat &status)
{
    char folder[PATH_MAX] = ".";
    if (const char *slash = std::strrchr(path, '/')) {
        const std::size_t length = slash == path ? 1 : std::size_t(slash - path);
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return stat(folder, &status) == 0;
}

// Whether the process may act on files of any owner (CAP_FOWNER).
bool acts_for_any_owner()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0)
        return geteuid() == 0;
    return sets[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER);
}

// How far the kernel guards sticky folders against files and links that
// others planted there, by the setting in /proc/sys/fs: 0 not at all, 1 in
// folders everyone may write to, 2 also in those a group may write to; 1
// where the setting cannot be read.
int protection(const char *setting)
{
    const UniqueFd file(open(setting, O_RDONLY | O_CLOEXEC));
    char value = '1';
    if (!file || read(file.get(), &value, 1) != 1 || value < '0' || value > '9')
        return 1;
    return value - '0';
}

// Whether the old file at `path`, described by `old`, may be replaced: in a
// sticky folder (/tmp) the kernel's protected_regular keeps a creat of
// another user's file there from opening it, and only the file's owner, the
// folder's or a process that acts for any owner may rename over it. False
// with errno set.
bool may_replace(const char *path, const struct stat &old)
{
    struct stat folder;
    if (!stat_folder(path, folder))
        return false;
    const uid_t us = geteuid();
    if (!(folder.st_mode & S_ISVTX) || old.st_uid == us)
        return true;
    if (folder.st_uid != old.st_uid && (folder.st_mode & (S_IWOTH | S_IWGRP))) {
        const int level = protection("/proc/sys/fs/protected_regular");
        if (level >= ((folder.st_mode & S_IWOTH) ? 1 : 2)) {
            errno = EACCES;
            return false;
        }
    }
    if (folder.st_uid == us || acts_for_any_owner())
        return true;
    errno = EPERM;
    return false;
}

// Whether the kernel would follow the link at `path`, described by `link`,
// for a creat of that path: in a sticky folder everyone may write to (/tmp),
// a link of another user is followed only where the folder is that user's,
// lest a planted link turn the image onto a file of ours. False with errno
// set.
bool may_follow(const char *path, const struct stat &link)
{
    if (link.st_uid == geteuid())
        return true;
    struct stat status;
    if (!stat_folder(path, status))
        return false;
    constexpr mode_t SHARED = S_ISVTX | S_IWOTH;
    if ((status.st_mode & SHARED) != SHARED || status.st_uid == link.st_uid ||
        protection("/proc/sys/fs/protected_symlinks") == 0)
        return true;
    errno = EACCES;
    return false;
}

// The file a chain of links at `path` ends at, which need not exist; the
// path itself when it is no link. False with errno set.
bool resolve_links(const char *path, char (&resolved)[PATH_MAX])
{
    if (std::strlen(path) >= sizeof resolved) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(resolved, path);
    for (int depth = 0;; depth++) {
        struct stat status;
        if (lstat(resolved, &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        if (depth == MOST_LINKS) {
            errno = ELOOP;
            return false;
        }
        if (!may_follow(resolved, status))
            return false;
        char link[PATH_MAX];
        const ssize_t length = readlink(resolved, link, sizeof link);
        if (length < 0)
            return false;
        // A relative link names a file in the link's own folder.
        std::size_t keep = 0;
        if (length == 0 || link[0] != '/') {
            const char *slash = std::strrchr(resolved, '/');
            keep = slash ? std::size_t(slash - resolved) + 1 : 0;
        }
        if (keep + std::size_t(length) >= sizeof resolved) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(resolved + keep, link, std::size_t(length));
        resolved[keep + std::size_t(length)] = '\0';
    }
}

}  // namespace

ImageFile::Step ImageFile::create(const char *path)
{
    // What the path opens, also through links that name no path (a pipe
    // behind /dev/stdout).
    struct stat opened;
    if (stat(path, &opened) == 0 && !S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode))
        return NOT_REGULAR;
    if (!resolve_links(path, target_))
        return OPEN;
    struct stat old;
    const bool have_old = lstat(target_, &old) == 0;
    if (!have_old && errno != ENOENT)
        return OPEN;
    const std::size_t length = std::strlen(target_);
    if (have_old) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return OPEN;
        }
        if (!S_ISREG(old.st_mode))
            return NOT_REGULAR;
        // Replaced only where it could have been rewritten in place, and
        // where the rename will be let through, found out before a byte of
        // a long written-out image is written.
        if (faccessat(AT_FDCWD, target_, W_OK, AT_EACCESS) != 0 || !may_replace(target_, old))
            return OPEN;
    } else if (length == 0 || target_[length - 1] == '/') {
        errno = length == 0 ? ENOENT : EISDIR;
        return OPEN;
    }

    // A short name, so that any name the folder can hold can be written.
    const char *slash = std::strrchr(target_, '/');
    const std::size_t folder = slash ? std::size_t(slash - target_) + 1 : 0;
    if (folder + sizeof TEMPORARY_NAME > sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return OPEN;
    }
    remove_temporary_at_the_end();
    {
        EndingSignalsBlocked blocked;
        std::memcpy(temporary_path, target_, folder);
        std::memcpy(temporary_path + folder, TEMPORARY_NAME, sizeof TEMPORARY_NAME);
        // A new image is made as creat makes it. One that replaces a file is
        // the user's alone until it has the old file's owner, mode and list,
        // lest another user open it meanwhile and read what is later written.
        const mode_t mode = have_old ? 0600 : 0666;
        fd_ = create_unnamed(temporary_path, folder, mode);
        unnamed_ = bool(fd_);
        if (!unnamed_) {
            const bool made = with_unique_name(temporary_path, [&] {
                fd_ = UniqueFd(open(temporary_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                return bool(fd_);
            });
            if (!made)
                return OPEN;
            temporary_exists = 1;
        }
    }

    replaces_ = have_old;
    if (have_old) {
        // Owner first: changing it clears the set-id bits that the mode restores.
        // Someone else's file may refuse its owner; the image is then ours,
        // but keeps the group of a shared folder's members where we are one.
        if (fchown(fd_.get(), old.st_uid, old.st_gid) != 0 && fchown(fd_.get(), uid_t(-1), old.st_gid) != 0) {
        }
        // Before the mode, which then restores set-id bits the list may clear.
        copy_access_list(target_, fd_.get());
        if (fchmod(fd_.get(), old.st_mode & 07777) != 0) {
        }
    }
    return DONE;
}

namespace {

// A step of commit() that failed: the new file is closed and removed (if it
// has a name yet), errno kept for the message.
ImageFile::Step abandoned(UniqueFd &fd, ImageFile::Step step)
{
    const int error = errno;
    fd = UniqueFd();
    remove_temporary();
    errno = error;
    return step;
}

}  // namespace

ImageFile::Step ImageFile::commit()
{
    // An old image, which may hold a user's data, is replaced only by one on
    // the disk, lest a crash soon after leave neither. A new image is not
    // synced: a second run makes it again, and syncing a written-out one
    // would wait for every byte.
    if (replaces_ && fsync(fd_.get()) != 0)
        return abandoned(fd_, SYNC);
    if (unnamed_) {
        // Named only now, for the rename.
        EndingSignalsBlocked blocked;
        char link[32];
        descriptor_path(fd_.get(), link);
        const bool named = with_unique_name(temporary_path, [&] {
            return linkat(AT_FDCWD, link, AT_FDCWD, temporary_path, AT_SYMLINK_FOLLOW) == 0;
        });
        if (!named)
            return abandoned(fd_, REPLACE);  // nothing named yet to remove
        temporary_exists = 1;
    }
    if (fd_.close() != 0)
        return abandoned(fd_, CLOSE);
    EndingSignalsBlocked blocked;
    if (std::rename(temporary_path, target_) != 0)
        return abandoned(fd_, REPLACE);
    temporary_exists = 0;
    return DONE;
}
