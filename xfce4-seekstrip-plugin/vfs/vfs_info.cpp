// SPDX-License-Identifier: GPL-2.0-or-later
#include <errno.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/glib_owners.h"
#include "common/unique_fd.h"
#include "common/user_file_reader.h"
#include "vfs/vfs_private.h"

namespace {

// Files that are not local: only what the callers read.
constexpr char INFO_ATTRIBUTES[] = G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
    "," G_FILE_ATTRIBUTE_STANDARD_IS_BACKUP;

// Entries are a few KiB; a hit named like one may be anything.
constexpr off_t MOST_ENTRY_BYTES = 1 << 20;

using HiddenNames = std::set<std::string, std::less<>>;

// A ".hidden" file lists, one a line, names its folder hides. Each folder's
// list is read once and trusted for 5 seconds, as file managers do. locate
// prints a folder's files together, so each thread first looks at the last
// folder it asked about, without the shared lock.
class HiddenLists {
public:
    bool lists(std::string_view folder, std::string_view name)
    {
        thread_local Recent recent;
        gint64 now = g_get_monotonic_time();
        if (!recent.names || recent.folder != folder || now - recent.read_at > TRUSTED) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = lists_.find(folder);
            if (found == lists_.end() || now - found->second.read_at > TRUSTED) {
                if (found != lists_.end())
                    lists_.erase(found);
                forget_old(now);
                found = lists_.emplace(std::string(folder), Recent{{}, now, read(folder)}).first;
            }
            recent = found->second;
            recent.folder = folder;
        }
        return !recent.names->empty() && recent.names->find(name) != recent.names->end();
    }

private:
    static constexpr gint64 TRUSTED = 5 * G_USEC_PER_SEC;  // microseconds
    static constexpr off_t MOST_HIDDEN_BYTES = 1 << 20;

    struct Recent {
        std::string folder;  // for a thread's last folder only
        gint64 read_at;      // monotonic microseconds
        std::shared_ptr<const HiddenNames> names;
    };

    // Only a regular file of a sane size is a list; anything else planted
    // under the name (a pipe that would block the reader, a device, a
    // folder, a huge file) is no list.
    static std::shared_ptr<const HiddenNames> read(std::string_view folder)
    {
        auto names = std::make_shared<HiddenNames>();
        std::string file(folder);
        file += file.back() == '/' ? ".hidden" : "/.hidden";
        std::optional<std::string> contents = user_file_read(file, MOST_HIDDEN_BYTES);
        if (!contents)
            return names;
        for (std::string_view rest(*contents); !rest.empty();) {
            std::string_view::size_type end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (!line.empty())
                names->emplace(line);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return names;
    }

    void forget_old(gint64 now)
    {
        if (now - swept_at_ < TRUSTED)
            return;
        swept_at_ = now;
        for (auto list = lists_.begin(); list != lists_.end();)
            list = now - list->second.read_at > TRUSTED ? lists_.erase(list) : std::next(list);
    }

    std::mutex mutex_;
    std::map<std::string, Recent, std::less<>> lists_;
    gint64 swept_at_ = 0;
};

// Never destroyed: a worker may still ask while the process exits.
HiddenLists &hidden_lists()
{
    static auto *lists = new HiddenLists;
    return *lists;
}

// Dot files, backups (regular files named "name~", as GIO decides for the
// files that are not local) and names their folder's ".hidden" lists.
bool is_hidden(std::string_view name_path, ThunarVfsFileType type)
{
    std::string_view::size_type slash = name_path.rfind('/');
    std::string_view name = name_path.substr(slash + 1);
    if (name.empty())  // the root folder
        return false;
    if (name.front() == '.' || (name.back() == '~' && type == THUNAR_VFS_FILE_TYPE_REGULAR))
        return true;
    return hidden_lists().lists(name_path.substr(0, slash == 0 ? 1 : slash), name);
}

ThunarVfsFileType file_type_of(mode_t mode)
{
    if (S_ISREG(mode))
        return THUNAR_VFS_FILE_TYPE_REGULAR;
    if (S_ISDIR(mode))
        return THUNAR_VFS_FILE_TYPE_DIRECTORY;
    if (S_ISLNK(mode))
        return THUNAR_VFS_FILE_TYPE_SYMLINK;
    return THUNAR_VFS_FILE_TYPE_OTHER;
}

ThunarVfsFileType file_type_of(GFileType type)
{
    switch (type) {
    case G_FILE_TYPE_REGULAR:
        return THUNAR_VFS_FILE_TYPE_REGULAR;
    case G_FILE_TYPE_DIRECTORY:
        return THUNAR_VFS_FILE_TYPE_DIRECTORY;
    case G_FILE_TYPE_SYMBOLIC_LINK:
        return THUNAR_VFS_FILE_TYPE_SYMLINK;
    case G_FILE_TYPE_SPECIAL:
        return THUNAR_VFS_FILE_TYPE_OTHER;
    default:
        return THUNAR_VFS_FILE_TYPE_UNKNOWN;
    }
}

// Links are followed; a link whose target is gone is itself the file.
bool local_file_type(const gchar *name, ThunarVfsFileType *type, GError **error)
{
    // One system call for all but links: most lines are plain files, or gone.
    struct stat status;
    if (lstat(name, &status) == 0) {
        struct stat target;
        if (S_ISLNK(status.st_mode) && stat(name, &target) == 0)
            status = target;
        *type = file_type_of(status.st_mode);
        return true;
    }
    int saved = errno;
    // Only callers that want the reason pay for its text.
    if (error)
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved), "%s: %s", name, g_strerror(saved));
    return false;
}

bool remote_file_type(const ThunarVfsPath *path, ThunarVfsFileType *type, bool *hidden, GError **error)
{
    auto file = adopt_gobject(vfs_path_to_file(path));
    auto file_info = adopt_gobject(
        g_file_query_info(file.get(), INFO_ATTRIBUTES, G_FILE_QUERY_INFO_NONE, nullptr, error));
    if (!file_info)
        return false;
    *type = file_type_of(g_file_info_get_file_type(file_info.get()));
    *hidden = g_file_info_get_is_hidden(file_info.get()) || g_file_info_get_is_backup(file_info.get());
    return true;
}

}  // namespace

ThunarVfsInfo *thunar_vfs_info_new_for_path(ThunarVfsPath *path, GError **error)
{
    ThunarVfsFileType type = THUNAR_VFS_FILE_TYPE_UNKNOWN;
    bool hidden = false;
    if (path->local_name) {
        if (!local_file_type(path->local_name, &type, error))
            return nullptr;
        hidden = is_hidden(path->local_name, type);
    } else if (!remote_file_type(path, &type, &hidden, error)) {
        return nullptr;
    }
    auto *info = g_atomic_rc_box_new0(ThunarVfsInfo);
    info->type = type;
    info->flags = hidden ? THUNAR_VFS_FILE_FLAGS_HIDDEN : THUNAR_VFS_FILE_FLAGS_NONE;
    info->path = thunar_vfs_path_ref(path);
    return info;
}

ThunarVfsInfo *thunar_vfs_info_ref(ThunarVfsInfo *info)
{
    return static_cast<ThunarVfsInfo *>(g_atomic_rc_box_acquire(info));
}

void thunar_vfs_info_unref(ThunarVfsInfo *info)
{
    if (info)
        g_atomic_rc_box_release_full(info, [](gpointer data) {
            thunar_vfs_path_unref(static_cast<ThunarVfsInfo *>(data)->path);
        });
}

gboolean thunar_vfs_info_execute(const ThunarVfsInfo *info, GdkScreen *screen, GList *path_list,
                                 const gchar *working_directory G_GNUC_UNUSED, GError **error)
{
    // The entry's own "Path" key sets the folder it runs in.
    UniqueGChar file_name(thunar_vfs_path_dup_string(info->path));
    UniqueGObject<GDesktopAppInfo> app;
    if (file_name && info->type == THUNAR_VFS_FILE_TYPE_REGULAR) {
        std::optional<std::string> contents = user_file_read(file_name.get(), MOST_ENTRY_BYTES);
        UniqueGKeyFile entry(g_key_file_new());
        if (contents
            && g_key_file_load_from_data(entry.get(), contents->data(), contents->size(), G_KEY_FILE_NONE, nullptr))
            app.reset(g_desktop_app_info_new_from_keyfile(entry.get()));
    }
    if (!app) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "\"%s\" is not an application's desktop entry",
                    file_name ? file_name.get() : "");
        return FALSE;
    }
    UniqueGList<g_object_unref> files(vfs_path_list_to_files(path_list));
    auto context = adopt_gobject(vfs_launch_context_new(screen));
    return g_app_info_launch(G_APP_INFO(app.get()), files.get(), context.get(), error);
}
