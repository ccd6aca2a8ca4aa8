// SPDX-License-Identifier: GPL-2.0-or-later
// The panel library's external-plugin side: the plugin widget, its signals,
// its context menu and its settings file.
//
// The program is started either by a panel, with --socket-id, and embeds
// into that socket (XEMBED), or by hand, when it shows itself as an icon in
// the notification area (when the screen has one, or with --tray) or in a
// small panel-like window (without one, or with --window). Every way the
// plugin gets the same signals:
//   "size-changed"     gboolean (XfcePanelPlugin *, gint size): TRUE when handled
//   "save"             void (XfcePanelPlugin *)
//   "free-data"        void (XfcePanelPlugin *): the last signal; the plugin's
//                      toplevel is destroyed right after it
//   "about"            void (XfcePanelPlugin *)
//   "configure-plugin" void (XfcePanelPlugin *)
// A panel sends its requests as client messages of type
// PANEL_PLUGIN_MESSAGE to the plug's window: data.l[0] a PanelPluginCommand,
// data.l[1] its value (the size for PANEL_PLUGIN_SIZE).
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define XFCE_TYPE_PANEL_PLUGIN (xfce_panel_plugin_get_type())
#define XFCE_PANEL_PLUGIN(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), XFCE_TYPE_PANEL_PLUGIN, XfcePanelPlugin))
#define XFCE_IS_PANEL_PLUGIN(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), XFCE_TYPE_PANEL_PLUGIN))

typedef struct _XfcePanelPlugin XfcePanelPlugin;
typedef void (*XfcePanelPluginFunc)(XfcePanelPlugin *plugin);

// The client message a panel sends to an embedded plugin.
#define PANEL_PLUGIN_MESSAGE "_PANEL_PLUGIN_COMMAND"
typedef enum {
    PANEL_PLUGIN_SIZE = 1,  // data.l[1]: the new panel size, pixels
    PANEL_PLUGIN_SAVE,
    PANEL_PLUGIN_ABOUT,
    PANEL_PLUGIN_CONFIGURE,
    PANEL_PLUGIN_REMOVE,  // "free-data", then the plugin ends
} PanelPluginCommand;

GType xfce_panel_plugin_get_type(void);

// Reads the panel's options from the command line (--socket-id, --plugin-name,
// --unique-id, --display-name, --size, --tray, --window), builds the plugin
// with its toplevel (a plug in the panel's socket, a window never shown
// behind the icon in the notification area, or the panel-like window), and
// runs `construct` on it once. In the notification area the icon stands for
// the plugin's child button: its picture and tooltip, the left button clicks
// it, the right button opens the context menu, whose Remove reads Quit. NULL, with a message on standard error, when the
// options cannot be read. Showing the plugin shows its toplevel.
GtkWidget *xfce_external_panel_plugin_new(gint argc, gchar **argv, XfcePanelPluginFunc construct);

const gchar *xfce_panel_plugin_get_name(XfcePanelPlugin *plugin);
const gchar *xfce_panel_plugin_get_unique_id(XfcePanelPlugin *plugin);
const gchar *xfce_panel_plugin_get_display_name(XfcePanelPlugin *plugin);
// The panel's size in pixels (its height when horizontal).
gint xfce_panel_plugin_get_size(XfcePanelPlugin *plugin);
// Whether the plugin is embedded in a panel's socket.
gboolean xfce_panel_plugin_is_embedded(XfcePanelPlugin *plugin);

// Entries of the plugin's context menu, off until asked for. Remove is always there.
void xfce_panel_plugin_menu_show_configure(XfcePanelPlugin *plugin);
void xfce_panel_plugin_menu_show_about(XfcePanelPlugin *plugin);
// A right click on `widget` opens the context menu.
void xfce_panel_plugin_add_action_widget(XfcePanelPlugin *plugin, GtkWidget *widget);
// While blocked (calls nest) the context menu does not open.
void xfce_panel_plugin_block_menu(XfcePanelPlugin *plugin);
void xfce_panel_plugin_unblock_menu(XfcePanelPlugin *plugin);

// The plugin's existing settings file in the user's or the system's config
// folders, or NULL. Free with g_free.
gchar *xfce_panel_plugin_lookup_rc_file(XfcePanelPlugin *plugin);
// Where to write the settings file, in the user's config folder (its folder
// made when `create`), or NULL. Free with g_free.
gchar *xfce_panel_plugin_save_location(XfcePanelPlugin *plugin, gboolean create);

// What the Remove entry and the panel's remove request do: "free-data",
// then the plugin's toplevel is destroyed. Nothing is emitted afterwards.
void xfce_panel_plugin_remove(XfcePanelPlugin *plugin);

G_END_DECLS
