// SPDX-License-Identifier: GPL-2.0-or-later
// What lies behind the opaque objects of thunar-vfs.h; seen by vfs/ alone.
#pragma once

#include <gio/gio.h>

#include "vfs/thunar-vfs.h"

// A local file is kept as its name alone: classifying a line of locate's
// output costs one stat, with no GObject made for it.
struct _ThunarVfsPath {
    gchar *local_name;  // canonical absolute file name; NULL for a URI with none
    GFile *file;        // a URI's file; NULL for a local name (made when needed)
};

struct _ThunarVfsMimeInfo {
    gchar *name;
    // The icon name is looked up once per object, by its first caller.
    gboolean icon_looked_up;
    gchar *icon_name;
};

struct _ThunarVfsMimeHandler {
    GAppInfo *app;
};

// The path's GFile, new each call; for the main-thread operations.
GFile *vfs_path_to_file(const ThunarVfsPath *path);
// The GFiles of a list of ThunarVfsPath, for GAppInfo; free with
// g_list_free_full(list, g_object_unref).
GList *vfs_path_list_to_files(GList *path_list);
GAppLaunchContext *vfs_launch_context_new(GdkScreen *screen);
