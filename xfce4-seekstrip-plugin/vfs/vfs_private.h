// SPDX-License-Identifier: GPL-2.0-or-later
// What lies behind the opaque objects of thunar-vfs.h; seen by vfs/ alone.
#pragma once

#include <gio/gio.h>

#include "vfs/thunar-vfs.h"

struct _ThunarVfsPath {
    gint ref_count;
    GFile *file;
};

struct _ThunarVfsMimeInfo {
    gint ref_count;
    gchar *name;
    // The icon name is looked up once per object, by its first caller.
    gboolean icon_looked_up;
    gchar *icon_name;
};

struct _ThunarVfsMimeHandler {
    gint ref_count;
    GAppInfo *app;
};

// The GFiles of a list of ThunarVfsPath, for GAppInfo; free with
// g_list_free_full(list, g_object_unref).
GList *vfs_path_list_to_files(GList *path_list);
GAppLaunchContext *vfs_launch_context_new(GdkScreen *screen);
