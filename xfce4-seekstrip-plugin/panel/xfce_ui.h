// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of the Xfce UI library the plugin uses: desktop entries and the
// error dialog.
#pragma once

#include <glib.h>

G_BEGIN_DECLS

typedef struct _XfceDesktopEntry XfceDesktopEntry;

// Reads the "Desktop Entry" group of `file`; `categories` names the keys the
// caller will ask for (`num_categories` of them). NULL when the file cannot
// be read or has no such group.
XfceDesktopEntry *xfce_desktop_entry_new(const gchar *file, const gchar **categories, gint num_categories);
// TRUE and a newly allocated `*value` when `key` is one of the entry's
// categories and is set; `translated` picks the value for the user's locale.
gboolean xfce_desktop_entry_get_string(const XfceDesktopEntry *entry, const gchar *key, gboolean translated,
                                       gchar **value);
void xfce_desktop_entry_free(XfceDesktopEntry *entry);

// A modal error dialog with the formatted message; returns when it is closed.
// Call it on the main thread, holding the GDK lock as every handler does.
void xfce_err(const gchar *format, ...) G_GNUC_PRINTF(1, 2);

G_END_DECLS
