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
// The settings file's name below the config folders.
std::string panel_plugin_rc_relative_path(XfcePanelPlugin *plugin);
