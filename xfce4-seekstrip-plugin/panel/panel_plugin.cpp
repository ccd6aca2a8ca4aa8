// SPDX-License-Identifier: GPL-2.0-or-later
#include <libxfce4util/libxfce4util.h>

#include <functional>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "panel/panel_plugin_private.h"

namespace {

enum PluginSignal {
    SIGNAL_SIZE_CHANGED,
    SIGNAL_SAVE,
    SIGNAL_FREE_DATA,
    SIGNAL_ABOUT,
    SIGNAL_CONFIGURE_PLUGIN,
    SIGNAL_COUNT,
};

guint plugin_signals[SIGNAL_COUNT];

constexpr guint RIGHT_BUTTON = 3;

}  // namespace

typedef GtkEventBoxClass XfcePanelPluginClass;
G_DEFINE_TYPE(XfcePanelPlugin, xfce_panel_plugin, GTK_TYPE_EVENT_BOX)

static void xfce_panel_plugin_finalize(GObject *object)
{
    auto *plugin = XFCE_PANEL_PLUGIN(object);
    g_free(plugin->name);
    g_free(plugin->unique_id);
    g_free(plugin->display_name);
    G_OBJECT_CLASS(xfce_panel_plugin_parent_class)->finalize(object);
}

static void xfce_panel_plugin_class_init(XfcePanelPluginClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = xfce_panel_plugin_finalize;
    GType type = G_TYPE_FROM_CLASS(klass);
    plugin_signals[SIGNAL_SIZE_CHANGED]
        = g_signal_new("size-changed", type, G_SIGNAL_RUN_LAST, 0, g_signal_accumulator_true_handled, nullptr,
                       nullptr, G_TYPE_BOOLEAN, 1, G_TYPE_INT);
    const char *plain[] = {"save", "free-data", "about", "configure-plugin"};
    for (guint i = 0; i < G_N_ELEMENTS(plain); ++i)
        plugin_signals[SIGNAL_SAVE + i]
            = g_signal_new(plain[i], type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void xfce_panel_plugin_init(XfcePanelPlugin *plugin)
{
    plugin->size = 32;
    // A right click on the plugin's free space opens the menu too.
    xfce_panel_plugin_add_action_widget(plugin, GTK_WIDGET(plugin));
}

namespace {

GtkWidget *menu_item(GtkWidget *menu, const char *label, std::function<void()> action)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    connect<void(GtkMenuItem *)>(item, "activate", [action](GtkMenuItem *) { action(); });
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

}  // namespace

void panel_plugin_popup_menu(XfcePanelPlugin *plugin, guint button, guint32 time, GtkMenuPositionFunc position,
                             gpointer position_data)
{
    if (plugin->menu_blocked > 0 || plugin->removed)
        return;
    // The menu's own toplevel holds it until it is destroyed, once closed.
    GtkWidget *menu = gtk_menu_new();
    connect<void(GtkMenuShell *)>(menu, "deactivate", [](GtkMenuShell *shell) {
        // Later: an item's "activate" comes after the menu's "deactivate".
        gdk_threads_add_idle_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
            gtk_widget_destroy(GTK_WIDGET(data));
            return G_SOURCE_REMOVE;
        }, g_object_ref(shell), g_object_unref);
    });
    if (plugin->show_configure)
        menu_item(menu, "Properties", [plugin] { panel_plugin_emit(plugin, "configure-plugin"); });
    if (plugin->show_about)
        menu_item(menu, "About", [plugin] { panel_plugin_emit(plugin, "about"); });
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    // Out of a panel there is nothing to remove the plugin from: it ends.
    menu_item(menu, plugin->status_icon ? "Quit" : "Remove", [plugin] { xfce_panel_plugin_remove(plugin); });
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(plugin), nullptr);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, position, position_data, button, time);
}

void panel_plugin_setup(XfcePanelPlugin *plugin, const gchar *name, const gchar *unique_id,
                        const gchar *display_name, gint size, gboolean embedded)
{
    plugin->name = g_strdup(name);
    plugin->unique_id = g_strdup(unique_id);
    plugin->display_name = g_strdup(display_name);
    plugin->size = size;
    plugin->embedded = embedded;
}

void panel_plugin_set_size(XfcePanelPlugin *plugin, gint size)
{
    if (plugin->removed || size <= 0)
        return;
    plugin->size = size;
    gboolean handled = FALSE;
    g_signal_emit(plugin, plugin_signals[SIGNAL_SIZE_CHANGED], 0, size, &handled);
    if (!handled)
        gtk_widget_set_size_request(GTK_WIDGET(plugin), size, size);
}

void panel_plugin_emit(XfcePanelPlugin *plugin, const char *signal)
{
    if (!plugin->removed)
        g_signal_emit_by_name(plugin, signal);
}

std::string panel_plugin_rc_relative_path(XfcePanelPlugin *plugin)
{
    return std::string("xfce4/panel/") + plugin->name + "-" + plugin->unique_id + ".rc";
}

const gchar *xfce_panel_plugin_get_name(XfcePanelPlugin *plugin)
{
    return plugin->name;
}

const gchar *xfce_panel_plugin_get_unique_id(XfcePanelPlugin *plugin)
{
    return plugin->unique_id;
}

const gchar *xfce_panel_plugin_get_display_name(XfcePanelPlugin *plugin)
{
    return plugin->display_name;
}

gint xfce_panel_plugin_get_size(XfcePanelPlugin *plugin)
{
    return plugin->size;
}

gboolean xfce_panel_plugin_is_embedded(XfcePanelPlugin *plugin)
{
    return plugin->embedded;
}

void xfce_panel_plugin_menu_show_configure(XfcePanelPlugin *plugin)
{
    plugin->show_configure = TRUE;
}

void xfce_panel_plugin_menu_show_about(XfcePanelPlugin *plugin)
{
    plugin->show_about = TRUE;
}

void xfce_panel_plugin_add_action_widget(XfcePanelPlugin *plugin, GtkWidget *widget)
{
    connect<gboolean(GtkWidget *, GdkEventButton *)>(widget, "button-press-event",
                                                     [plugin](GtkWidget *, GdkEventButton *event) -> gboolean {
                                                         if (event->button != RIGHT_BUTTON)
                                                             return FALSE;
                                                         panel_plugin_popup_menu(plugin, event->button, event->time,
                                                                                 nullptr, nullptr);
                                                         return TRUE;
                                                     });
}

void xfce_panel_plugin_block_menu(XfcePanelPlugin *plugin)
{
    ++plugin->menu_blocked;
}

void xfce_panel_plugin_unblock_menu(XfcePanelPlugin *plugin)
{
    if (plugin->menu_blocked > 0)
        --plugin->menu_blocked;
    if (plugin->menu_blocked == 0 && plugin->remove_pending) {
        plugin->remove_pending = FALSE;
        // Once the dialog's handler that unblocked has returned.
        gdk_threads_add_idle_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
            xfce_panel_plugin_remove(XFCE_PANEL_PLUGIN(data));
            return G_SOURCE_REMOVE;
        }, g_object_ref(plugin), g_object_unref);
    }
}

gchar *xfce_panel_plugin_lookup_rc_file(XfcePanelPlugin *plugin)
{
    return xfce_resource_lookup(XFCE_RESOURCE_CONFIG, panel_plugin_rc_relative_path(plugin).c_str());
}

gchar *xfce_panel_plugin_save_location(XfcePanelPlugin *plugin, gboolean create)
{
    return xfce_resource_save_location(XFCE_RESOURCE_CONFIG, panel_plugin_rc_relative_path(plugin).c_str(),
                                       create);
}

void xfce_panel_plugin_remove(XfcePanelPlugin *plugin)
{
    if (plugin->removed)
        return;
    // A dialog that blocks the menu still works on the plugin's data.
    if (plugin->menu_blocked > 0) {
        plugin->remove_pending = TRUE;
        return;
    }
    // Nothing the handlers do may reach them again.
    plugin->removed = TRUE;
    g_signal_emit(plugin, plugin_signals[SIGNAL_FREE_DATA], 0);
    if (GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(plugin)); toplevel != GTK_WIDGET(plugin))
        gtk_widget_destroy(toplevel);
    else
        gtk_widget_destroy(GTK_WIDGET(plugin));
}
