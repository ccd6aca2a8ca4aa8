// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of the Xfce UI library the plugin uses: desktop entries, the
// error dialog, the panel button, the titled dialog and the about dialog.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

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

// A flat button without focus on click, as panels show them.
GtkWidget *xfce_create_panel_button(void);

// A dialog with `title` both as its window title and as a heading above its
// content; buttons as for gtk_dialog_new_with_buttons.
GtkWidget *xfce_titled_dialog_new_with_buttons(const gchar *title, GtkWindow *parent, GtkDialogFlags flags,
                                               const gchar *first_button_text, ...) G_GNUC_NULL_TERMINATED;

// What an about dialog shows. Every text is copied; NULL leaves it out.
typedef struct {
    gchar *program;
    gchar *version;
    gchar *description;
    gchar *copyright;
    gchar *license;
    gchar *homepage;
} XfceAboutInfo;

XfceAboutInfo *xfce_about_info_new(const gchar *program, const gchar *version, const gchar *description,
                                   const gchar *copyright, const gchar *license);
void xfce_about_info_set_homepage(XfceAboutInfo *info, const gchar *homepage);
void xfce_about_info_free(XfceAboutInfo *info);
// The dialog shows a copy of `info`, which the caller may free at once.
// `parent` and `icon` may be NULL.
GtkWidget *xfce_about_dialog_new_with_values(GtkWindow *parent, const XfceAboutInfo *info, GdkPixbuf *icon);

G_END_DECLS
