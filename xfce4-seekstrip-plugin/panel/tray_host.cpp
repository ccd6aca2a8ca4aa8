// SPDX-License-Identifier: GPL-2.0-or-later
// The plugin's toplevel in the notification area: the plugin widget sits in
// a window that is never shown, and an icon in the tray shows its button.

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "panel/panel_plugin_private.h"

namespace {

// The button the plugin put into itself, which the icon stands for.
GtkButton *plugin_button(XfcePanelPlugin *plugin)
{
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(plugin));
    return child && GTK_IS_BUTTON(child) ? GTK_BUTTON(child) : nullptr;
}

void copy_picture(GtkStatusIcon *icon, GtkButton *button)
{
    GtkWidget *image = gtk_button_get_image(button);
    if (image && GTK_IS_IMAGE(image) && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PIXBUF)
        gtk_status_icon_set_from_pixbuf(icon, gtk_image_get_pixbuf(GTK_IMAGE(image)));
}

void copy_tooltip(GtkStatusIcon *icon, GtkButton *button)
{
    UniqueGChar text(gtk_widget_get_tooltip_text(GTK_WIDGET(button)));
    gtk_status_icon_set_tooltip_text(icon, text.get());
}

}  // namespace

GtkWidget *panel_tray_toplevel(XfcePanelPlugin *plugin)
{
    // Dialogs find their parent through the plugin's toplevel, and Remove
    // destroys it: a window, though nobody sees it.
    GtkWidget *holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(plugin));

    GtkStatusIcon *icon = gtk_status_icon_new();
    plugin->status_icon = icon;
    gtk_status_icon_set_visible(icon, FALSE);
    gtk_status_icon_set_name(icon, g_get_prgname());
    // The icon window's title: its name for tools that read the screen.
    gtk_status_icon_set_title(icon, plugin->display_name);
    // The tray gives the icon its size, square, and again whenever it
    // changes: the panel's size, for the plugin. Later, once the tray has
    // laid the icon out: a picture set meanwhile is not drawn.
    connect<gboolean(GtkStatusIcon *, gint)>(icon, "size-changed", [plugin](GtkStatusIcon *, gint) {
        gdk_threads_add_idle_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
            auto *self = XFCE_PANEL_PLUGIN(data);
            // 0 while not embedded.
            gint size = self->status_icon ? gtk_status_icon_get_size(self->status_icon) : 0;
            if (size > 0 && size != self->size)
                panel_plugin_set_size(self, size);  // the new picture follows
            else if (GtkButton *button = plugin_button(self); button && self->status_icon)
                copy_picture(self->status_icon, button);  // the same size: set again, to be drawn
            return gboolean(G_SOURCE_REMOVE);
        }, g_object_ref(plugin), g_object_unref);
        return gboolean(TRUE);
    });
    // Embedded (at login, perhaps after the size was given): the picture set
    // again once the tray shows the icon, or it may stay empty.
    connect<void(GObject *, GParamSpec *)>(icon, "notify::embedded", [plugin](GObject *, GParamSpec *) {
        gdk_threads_add_idle_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
            auto *self = XFCE_PANEL_PLUGIN(data);
            if (GtkButton *button = plugin_button(self); button && self->status_icon
                && gtk_status_icon_is_embedded(self->status_icon))
                copy_picture(self->status_icon, button);
            return gboolean(G_SOURCE_REMOVE);
        }, g_object_ref(plugin), g_object_unref);
    });
    connect<void(GtkStatusIcon *)>(icon, "activate", [plugin](GtkStatusIcon *) {
        if (GtkButton *button = plugin_button(plugin); button && !plugin->removed)
            gtk_button_clicked(button);
    });
    connect<void(GtkStatusIcon *, guint, guint)>(icon, "popup-menu", [plugin](GtkStatusIcon *self, guint button,
                                                                                guint time) {
        panel_plugin_popup_menu(plugin, button, time, gtk_status_icon_position_menu, self);
    });
    connect<void(GtkWidget *)>(plugin, "show", [icon](GtkWidget *) { gtk_status_icon_set_visible(icon, TRUE); });
    // Gone from the tray as soon as the plugin ends.
    connect<void(GtkWidget *)>(plugin, "destroy", [plugin](GtkWidget *) {
        if (GtkStatusIcon *own = plugin->status_icon) {
            plugin->status_icon = nullptr;
            gtk_status_icon_set_visible(own, FALSE);
            g_object_unref(own);
        }
    });
    return holder;
}

void panel_tray_follow_button(XfcePanelPlugin *plugin)
{
    GtkStatusIcon *icon = plugin->status_icon;
    GtkButton *button = plugin_button(plugin);
    if (!icon || !button)
        return;
    copy_picture(icon, button);
    copy_tooltip(icon, button);
    // The button's picture changes with the size: the icon's with it.
    // Through the plugin: the icon goes before the button at the end.
    connect<void(GObject *, GParamSpec *)>(button, "notify::image", [plugin](GObject *self, GParamSpec *) {
        if (plugin->status_icon)
            copy_picture(plugin->status_icon, GTK_BUTTON(self));
    });
    connect<void(GObject *, GParamSpec *)>(button, "notify::tooltip-text", [plugin](GObject *self, GParamSpec *) {
        if (plugin->status_icon)
            copy_tooltip(plugin->status_icon, GTK_BUTTON(self));
    });
}
