// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include "common/glib_owners.h"
#include "vfs/vfs_private.h"

struct _ThunarVfsMimeDatabase {
    int unused;
};

namespace {

ThunarVfsMimeDatabase default_database;

ThunarVfsMimeInfo *mime_info_new(const gchar *name)
{
    auto *info = g_atomic_rc_box_new0(ThunarVfsMimeInfo);
    info->name = g_strdup(name);
    return info;
}

}  // namespace

ThunarVfsMimeDatabase *thunar_vfs_mime_database_get_default(void)
{
    return &default_database;
}

ThunarVfsMimeInfo *thunar_vfs_mime_database_get_info_for_file(ThunarVfsMimeDatabase *database G_GNUC_UNUSED,
                                                               const gchar *path,
                                                               const gchar *display_name)
{
    if (!path)
        return nullptr;
    // A folder is a folder whatever its name ("album.mp3", "Stuff.desktop"),
    // and a pipe or a device is what it is: no viewer waits on one.
    struct stat status;
    bool known = stat(path, &status) == 0;
    if (known && S_ISDIR(status.st_mode))
        return mime_info_new("inode/directory");
    // The name decides where it can; only a name that leaves the type open
    // costs a read of the file's first bytes.
    if (!known || S_ISREG(status.st_mode)) {
        gboolean uncertain = FALSE;
        UniqueGChar guessed(g_content_type_guess(display_name ? display_name : path, nullptr, 0, &uncertain));
        if (guessed && !uncertain)
            return mime_info_new(guessed.get());
    }
    auto file = adopt_gobject(g_file_new_for_path(path));
    auto file_info = adopt_gobject(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                     G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const gchar *type = file_info ? g_file_info_get_content_type(file_info.get()) : nullptr;
    return type ? mime_info_new(type) : nullptr;
}

ThunarVfsMimeHandler *thunar_vfs_mime_database_get_default_application(ThunarVfsMimeDatabase *database G_GNUC_UNUSED,
                                                                        ThunarVfsMimeInfo *info)
{
    GAppInfo *app = info ? g_app_info_get_default_for_type(info->name, FALSE) : nullptr;
    if (!app)
        return nullptr;
    auto *handler = g_atomic_rc_box_new0(ThunarVfsMimeHandler);
    handler->app = app;
    return handler;
}

const gchar *thunar_vfs_mime_info_get_name(const ThunarVfsMimeInfo *info)
{
    return info->name;
}

const gchar *thunar_vfs_mime_info_lookup_icon_name(ThunarVfsMimeInfo *info, GtkIconTheme *icon_theme)
{
    if (info->icon_looked_up)
        return info->icon_name;
    info->icon_looked_up = TRUE;
    auto icon = adopt_gobject(g_content_type_get_icon(info->name));
    if (!icon || !G_IS_THEMED_ICON(icon.get()))
        return nullptr;
    // From the most specific name ("audio-mpeg") to the generic one
    // ("audio-x-generic"): the first the theme has.
    for (const gchar *const *name = g_themed_icon_get_names(G_THEMED_ICON(icon.get())); *name; ++name) {
        if (gtk_icon_theme_has_icon(icon_theme, *name)) {
            info->icon_name = g_strdup(*name);
            break;
        }
    }
    return info->icon_name;
}

ThunarVfsMimeInfo *thunar_vfs_mime_info_ref(ThunarVfsMimeInfo *info)
{
    return static_cast<ThunarVfsMimeInfo *>(g_atomic_rc_box_acquire(info));
}

void thunar_vfs_mime_info_unref(ThunarVfsMimeInfo *info)
{
    if (info)
        g_atomic_rc_box_release_full(info, [](gpointer data) {
            auto *released = static_cast<ThunarVfsMimeInfo *>(data);
            g_free(released->icon_name);
            g_free(released->name);
        });
}

const gchar *thunar_vfs_mime_handler_get_name(const ThunarVfsMimeHandler *handler)
{
    return g_app_info_get_name(handler->app);
}

gboolean thunar_vfs_mime_handler_exec(ThunarVfsMimeHandler *handler, GdkScreen *screen, GList *path_list,
                                      GError **error)
{
    UniqueGList<g_object_unref> files(vfs_path_list_to_files(path_list));
    auto context = adopt_gobject(vfs_launch_context_new(screen));
    return g_app_info_launch(handler->app, files.get(), context.get(), error);
}

void thunar_vfs_mime_handler_unref(ThunarVfsMimeHandler *handler)
{
    if (handler)
        g_atomic_rc_box_release_full(handler, [](gpointer data) {
            g_object_unref(static_cast<ThunarVfsMimeHandler *>(data)->app);
        });
}
