// SPDX-License-Identifier: GPL-2.0-or-later
#include <gio/gdesktopappinfo.h>

#include "common/glib_owners.h"
#include "vfs/vfs_private.h"

namespace {

// Only what the callers read, so a local file costs one stat and a lookup in
// its folder's cached ".hidden" list.
constexpr char kInfoAttributes[] = G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
    "," G_FILE_ATTRIBUTE_STANDARD_IS_BACKUP;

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

}  // namespace

ThunarVfsInfo *thunar_vfs_info_new_for_path(ThunarVfsPath *path, GError **error)
{
    auto file_info = adopt_gobject(
        g_file_query_info(path->file, kInfoAttributes, G_FILE_QUERY_INFO_NONE, nullptr, error));
    if (!file_info)
        return nullptr;
    auto *info = g_new0(ThunarVfsInfo, 1);
    info->ref_count = 1;
    info->type = file_type_of(g_file_info_get_file_type(file_info.get()));
    // Backup files ("name~") are hidden as dot files are, as file managers do.
    if (g_file_info_get_is_hidden(file_info.get()) || g_file_info_get_is_backup(file_info.get()))
        info->flags = THUNAR_VFS_FILE_FLAGS_HIDDEN;
    info->path = thunar_vfs_path_ref(path);
    return info;
}

ThunarVfsInfo *thunar_vfs_info_ref(ThunarVfsInfo *info)
{
    g_atomic_int_inc(&info->ref_count);
    return info;
}

void thunar_vfs_info_unref(ThunarVfsInfo *info)
{
    if (info && g_atomic_int_dec_and_test(&info->ref_count)) {
        thunar_vfs_path_unref(info->path);
        g_free(info);
    }
}

gboolean thunar_vfs_info_execute(const ThunarVfsInfo *info, GdkScreen *screen, GList *path_list,
                                 const gchar *working_directory G_GNUC_UNUSED, GError **error)
{
    // The entry's own "Path" key sets the folder it runs in.
    UniqueGChar file_name(thunar_vfs_path_dup_string(info->path));
    UniqueGObject<GDesktopAppInfo> app;
    if (file_name)
        app.reset(g_desktop_app_info_new_from_filename(file_name.get()));
    if (!app) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "\"%s\" is not an application's desktop entry",
                    file_name ? file_name.get() : "");
        return FALSE;
    }
    GList *files = vfs_path_list_to_files(path_list);
    auto context = adopt_gobject(vfs_launch_context_new(screen));
    gboolean started = g_app_info_launch(G_APP_INFO(app.get()), files, context.get(), error);
    g_list_free_full(files, g_object_unref);
    return started;
}
