// SPDX-License-Identifier: GPL-2.0-or-later
// The file-system operations the plugin uses: paths, file kind and hidden
// flag, MIME types and their icons, default applications, and starting
// applications on files. Everything is answered by GIO and the desktop's own
// databases (shared-mime-info, the icon theme, desktop entries), so the
// desktop configuration decides; only the kind and hidden flag of a local
// file come straight from stat and the rules GIO applies (dot files, backups
// and names a folder's ".hidden" lists), since a search asks them for every
// line locate prints. Every object is reference counted (in a GLib atomic
// reference-counted box) and released with its own unref function; all functions are safe to call from
// any thread between thunar_vfs_init and thunar_vfs_shutdown, except the two
// that start applications, which belong on the main thread.
#pragma once

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>

G_BEGIN_DECLS

typedef struct _ThunarVfsPath ThunarVfsPath;
typedef struct _ThunarVfsInfo ThunarVfsInfo;
typedef struct _ThunarVfsMimeDatabase ThunarVfsMimeDatabase;
typedef struct _ThunarVfsMimeInfo ThunarVfsMimeInfo;
typedef struct _ThunarVfsMimeHandler ThunarVfsMimeHandler;

typedef enum {
    THUNAR_VFS_FILE_TYPE_UNKNOWN,
    THUNAR_VFS_FILE_TYPE_REGULAR,
    THUNAR_VFS_FILE_TYPE_DIRECTORY,
    THUNAR_VFS_FILE_TYPE_SYMLINK,  // a link whose target is gone
    THUNAR_VFS_FILE_TYPE_OTHER,    // a device, socket or pipe
} ThunarVfsFileType;

typedef enum {
    THUNAR_VFS_FILE_FLAGS_NONE = 0,
    THUNAR_VFS_FILE_FLAGS_HIDDEN = 1 << 0,
} ThunarVfsFileFlags;

// A file's information; links are followed, so the kind is the target's.
struct _ThunarVfsInfo {
    ThunarVfsFileType type;
    ThunarVfsFileFlags flags;
    ThunarVfsPath *path;
};

void thunar_vfs_init(void);
void thunar_vfs_shutdown(void);

// An absolute path ("/...") or a URI ("file:///..."); NULL for any other text.
ThunarVfsPath *thunar_vfs_path_new(const gchar *identifier, GError **error);
ThunarVfsPath *thunar_vfs_path_ref(ThunarVfsPath *path);
void thunar_vfs_path_unref(ThunarVfsPath *path);
// Newly allocated local file name, or NULL for a path that has none.
gchar *thunar_vfs_path_dup_string(const ThunarVfsPath *path);

// NULL when the file is gone or cannot be examined.
ThunarVfsInfo *thunar_vfs_info_new_for_path(ThunarVfsPath *path, GError **error);
ThunarVfsInfo *thunar_vfs_info_ref(ThunarVfsInfo *info);
void thunar_vfs_info_unref(ThunarVfsInfo *info);
// Starts the application a desktop entry describes; FALSE with `error` set
// when the file is no desktop entry or the start fails. Main thread only.
gboolean thunar_vfs_info_execute(const ThunarVfsInfo *info, GdkScreen *screen, GList *path_list,
                                 const gchar *working_directory, GError **error);

// The shared MIME database; it lives from thunar_vfs_init to
// thunar_vfs_shutdown and is not released by its users.
ThunarVfsMimeDatabase *thunar_vfs_mime_database_get_default(void);
// The MIME type of the file at `path` (a local file name), from its name and
// contents; NULL when it cannot be told. `display_name` may be NULL.
ThunarVfsMimeInfo *thunar_vfs_mime_database_get_info_for_file(ThunarVfsMimeDatabase *database,
                                                               const gchar *path,
                                                               const gchar *display_name);
// The type's default application, or NULL.
ThunarVfsMimeHandler *thunar_vfs_mime_database_get_default_application(ThunarVfsMimeDatabase *database,
                                                                        ThunarVfsMimeInfo *info);

const gchar *thunar_vfs_mime_info_get_name(const ThunarVfsMimeInfo *info);
// An icon name that `icon_theme` can load for the type, or NULL; owned by `info`.
const gchar *thunar_vfs_mime_info_lookup_icon_name(ThunarVfsMimeInfo *info, GtkIconTheme *icon_theme);
ThunarVfsMimeInfo *thunar_vfs_mime_info_ref(ThunarVfsMimeInfo *info);
void thunar_vfs_mime_info_unref(ThunarVfsMimeInfo *info);

const gchar *thunar_vfs_mime_handler_get_name(const ThunarVfsMimeHandler *handler);
// Starts the handler on the files of `path_list` (ThunarVfsPath elements).
// Main thread only.
gboolean thunar_vfs_mime_handler_exec(ThunarVfsMimeHandler *handler, GdkScreen *screen,
                                      GList *path_list, GError **error);
void thunar_vfs_mime_handler_unref(ThunarVfsMimeHandler *handler);

G_END_DECLS
