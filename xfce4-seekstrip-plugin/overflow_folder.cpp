// SPDX-License-Identifier: GPL-2.0-or-later
#include "overflow_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/glib_owners.h"

namespace {

using UniqueDir = Owner<DIR, closedir>;

constexpr mode_t FOLDER_MODE = 0700;
constexpr int OPEN_FOLDER = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Only a real folder of the user's, open to the user alone, is ours to empty
// or to link into.
bool is_own_folder(const struct stat &status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

// Removes everything inside the open folder `folder`; links themselves go,
// their targets are never touched. FALSE when something stayed.
bool remove_contents(int folder)
{
    int listed = dup(folder);
    if (listed < 0)
        return false;
    UniqueDir dir(fdopendir(listed));
    if (!dir) {
        close(listed);
        return false;
    }
    bool all = true;
    while (struct dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        struct stat status;
        if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        if (S_ISDIR(status.st_mode)) {
            UniqueFd inner(openat(folder, name, OPEN_FOLDER));
            all = inner && remove_contents(inner.get()) && all;
            if (unlinkat(folder, name, AT_REMOVEDIR) != 0) {
                g_warning("removing \"%s\" from the overflow folder: %s", name, g_strerror(errno));
                all = false;
            }
        } else if (unlinkat(folder, name, 0) != 0) {
            g_warning("removing \"%s\" from the overflow folder: %s", name, g_strerror(errno));
            all = false;
        }
    }
    return all;
}

enum class Existing { NONE, OWN, FOREIGN, UNKNOWN };

Existing look_at(const std::string &path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return Existing::NONE;
        g_warning("examining the overflow folder %s: %s", path.c_str(), g_strerror(errno));
        return Existing::UNKNOWN;
    }
    if (!is_own_folder(status)) {
        g_warning("%s is not a folder of this user's; it is left alone", path.c_str());
        return Existing::FOREIGN;
    }
    return Existing::OWN;
}

}  // namespace

bool overflow_folder_remove_at(const std::string &path)
{
    UniqueFd folder(open(path.c_str(), OPEN_FOLDER));
    struct stat status;
    if (!folder || fstat(folder.get(), &status) != 0 || !is_own_folder(status)) {
        g_warning("opening the overflow folder %s: %s", path.c_str(), folder ? "not the user's" : g_strerror(errno));
        return false;
    }
    bool emptied = remove_contents(folder.get());
    if (rmdir(path.c_str()) != 0) {
        g_warning("removing the overflow folder %s: %s", path.c_str(), g_strerror(errno));
        return false;
    }
    return emptied;
}

namespace {

// The runtime folder, asked of GLib once: exports ask from several threads.
const std::string &runtime_folder()
{
    static const std::string folder = g_get_user_runtime_dir();
    return folder;
}

}  // namespace

std::string overflow_folder_path(void)
{
    UniqueGChar path(g_build_filename(runtime_folder().c_str(), "xfce4-seekstrip", nullptr));
    return path.get();
}

OverflowRenewal overflow_folder_renew(UniqueFd *folder)
{
    *folder = UniqueFd();
    const std::string path = overflow_folder_path();
    switch (look_at(path)) {
    case Existing::FOREIGN:
        return OverflowRenewal::FOREIGN;
    case Existing::OWN:
        overflow_folder_remove_at(path);
        break;
    case Existing::NONE:
    case Existing::UNKNOWN:
        break;
    }
    // The runtime folder is the user's own; made here only where the
    // system gave none and GLib fell back to another.
    g_mkdir_with_parents(runtime_folder().c_str(), FOLDER_MODE);
    if (mkdir(path.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) {
        g_warning("creating the overflow folder %s: %s", path.c_str(), g_strerror(errno));
        return OverflowRenewal::FAILED;
    }
    // Made anew, or made by a concurrent export: either way checked again.
    UniqueFd made(open(path.c_str(), OPEN_FOLDER));
    struct stat status;
    if (!made || fstat(made.get(), &status) != 0) {
        g_warning("opening the overflow folder %s: %s", path.c_str(), g_strerror(errno));
        return look_at(path) == Existing::FOREIGN ? OverflowRenewal::FOREIGN : OverflowRenewal::FAILED;
    }
    if (!is_own_folder(status)) {
        g_warning("%s is not a folder of this user's; it is left alone", path.c_str());
        return OverflowRenewal::FOREIGN;
    }
    *folder = std::move(made);
    return OverflowRenewal::READY;
}

bool overflow_folder_link(const UniqueFd &folder, const std::string &target)
{
    std::string::size_type slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!folder || name.empty())
        return false;
    // An existing name keeps its link: the first hit of a name wins.
    return symlinkat(target.c_str(), folder.get(), name.c_str()) == 0;
}

void overflow_folder_remove(void)
{
    const std::string path = overflow_folder_path();
    if (look_at(path) == Existing::OWN)
        overflow_folder_remove_at(path);
}
