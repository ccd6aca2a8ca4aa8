// SPDX-License-Identifier: GPL-2.0-or-later
#include <string.h>

#include "common/glib_owners.h"
#include "vfs/vfs_private.h"

void thunar_vfs_init(void)
{
    // GIO sets itself up on first use; nothing is held between the two calls.
}

void thunar_vfs_shutdown(void)
{
}

namespace {

// No "." or ".." component, no doubled and no trailing "/": what locate
// prints, kept as it stands.
bool is_canonical(const gchar *name)
{
    for (const gchar *part = name + 1;;) {
        const gchar *end = strchrnul(part, '/');
        size_t length = end - part;
        bool dots = part[0] == '.' && (length == 1 || (length == 2 && part[1] == '.'));
        // An empty part is the root itself, or a doubled or trailing "/".
        if (dots || (length == 0 && (*end == '/' || part != name + 1)))
            return false;
        if (*end == '\0')
            return true;
        part = end + 1;
    }
}

}  // namespace

ThunarVfsPath *thunar_vfs_path_new(const gchar *identifier, GError **error)
{
    gchar *local_name = nullptr;
    GFile *file = nullptr;
    if (identifier && identifier[0] == '/') {
        local_name = is_canonical(identifier) ? g_strdup(identifier) : g_canonicalize_filename(identifier, nullptr);
    } else if (identifier) {
        UniqueGChar scheme(g_uri_parse_scheme(identifier));
        if (scheme) {
            file = g_file_new_for_uri(identifier);
            local_name = g_file_get_path(file);
        }
    }
    if (!local_name && !file) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME,
                    "\"%s\" is neither an absolute path nor a URI", identifier ? identifier : "");
        return nullptr;
    }
    auto *path = g_atomic_rc_box_new0(ThunarVfsPath);
    path->local_name = local_name;
    path->file = file;
    return path;
}

ThunarVfsPath *thunar_vfs_path_ref(ThunarVfsPath *path)
{
    return static_cast<ThunarVfsPath *>(g_atomic_rc_box_acquire(path));
}

void thunar_vfs_path_unref(ThunarVfsPath *path)
{
    if (path)
        g_atomic_rc_box_release_full(path, [](gpointer data) {
            auto *released = static_cast<ThunarVfsPath *>(data);
            if (released->file)
                g_object_unref(released->file);
            g_free(released->local_name);
        });
}

gchar *thunar_vfs_path_dup_string(const ThunarVfsPath *path)
{
    return g_strdup(path->local_name);
}

GFile *vfs_path_to_file(const ThunarVfsPath *path)
{
    return path->file ? G_FILE(g_object_ref(path->file)) : g_file_new_for_path(path->local_name);
}

GList *vfs_path_list_to_files(GList *path_list)
{
    GList *files = nullptr;
    for (GList *item = path_list; item; item = item->next)
        files = g_list_prepend(files, vfs_path_to_file(static_cast<ThunarVfsPath *>(item->data)));
    return g_list_reverse(files);
}

GAppLaunchContext *vfs_launch_context_new(GdkScreen *screen)
{
    GdkAppLaunchContext *context = gdk_app_launch_context_new();
    gdk_app_launch_context_set_screen(context, screen ? screen : gdk_screen_get_default());
    return G_APP_LAUNCH_CONTEXT(context);
}
