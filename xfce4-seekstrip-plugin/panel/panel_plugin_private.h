// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the panel layer: the plugin record and what the toplevel side sets.
#pragma once

#include <string>

#include "panel/xfce_panel.h"

struct _XfcePanelPlugin {
    GtkEventBox parent;
    // Plain strings and numbers only: the instance is zeroed, not constructed.
    gchar *name;
    gchar *unique_id;
    gchar *display_name;
    gint size;  // pixels
    gboolean embedded;
    gboolean show_configure;
    gboolean show_about;
    gint menu_blocked;  // nesting count
    gboolean removed;  // "free-data" has been emitted
    gboolean remove_pending;  // asked for while the menu was blocked
    GtkStatusIcon *status_icon;  // in the notification area: the icon, owned; else NULL
};

// Sets what the command line said; called once, before construction.
void panel_plugin_setup(XfcePanelPlugin *plugin, const gchar *name, const gchar *unique_id,
                        const gchar *display_name, gint size, gboolean embedded);
// A new panel size: "size-changed", and when nobody handles it the plugin
// asks for a square of that size itself.
void panel_plugin_set_size(XfcePanelPlugin *plugin, gint size);
// Emits a signal without arguments ("save", "about", "configure-plugin"),
// unless the plugin has been removed.
void panel_plugin_emit(XfcePanelPlugin *plugin, const char *signal);
// The context menu (Properties, About, Remove; Quit in the notification
// area), unless blocked or removed; placed by `position` when not NULL.
void panel_plugin_popup_menu(XfcePanelPlugin *plugin, guint button, guint32 time, GtkMenuPositionFunc position,
                             gpointer position_data);
// The settings file's name below the config folders.
std::string panel_plugin_rc_relative_path(XfcePanelPlugin *plugin);

// Puts the plugin into a window that is never shown and returns it; an icon
// in the notification area (plugin->status_icon, shown with the plugin, once
// a tray is there) stands for the plugin's button: the left button clicks
// it, the right one opens the context menu, the tray's size is the panel's.
GtkWidget *panel_tray_toplevel(XfcePanelPlugin *plugin);
// After construction: the icon shows the button's picture and tooltip, and
// follows them.
void panel_tray_follow_button(XfcePanelPlugin *plugin);
