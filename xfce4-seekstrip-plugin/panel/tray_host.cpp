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

// The button's picture centred on a clear square of the plugin's size, the
// tray's. A picture smaller than its place has the icon ask the tray for a
// smaller window, and until the tray answers the toolkit draws nothing in
// it; a tray still laying itself out, as at login, may never answer.
UniqueGObject<GdkPixbuf> padded_to(GdkPixbuf *picture, gint size)
{
    gint width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    if (width >= size && height >= size)
        return UniqueGObject<GdkPixbuf>(GDK_PIXBUF(g_object_ref(picture)));
    UniqueGObject<GdkPixbuf> square(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    if (!square)
        return UniqueGObject<GdkPixbuf>(GDK_PIXBUF(g_object_ref(picture)));
    gdk_pixbuf_fill(square.get(), 0);
    gint x = MAX((size - width) / 2, 0), y = MAX((size - height) / 2, 0);
    gdk_pixbuf_composite(picture, square.get(), x, y, MIN(width, size), MIN(height, size), x, y, 1, 1,
                         GDK_INTERP_NEAREST, 255);
    return square;
}

void copy_picture(XfcePanelPlugin *plugin, GtkButton *button)
{
    GtkWidget *image = gtk_button_get_image(button);
    if (!plugin->status_icon || !image || !GTK_IS_IMAGE(image)
        || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF)
        return;
    if (GdkPixbuf *picture = gtk_image_get_pixbuf(GTK_IMAGE(image)))
        gtk_status_icon_set_from_pixbuf(plugin->status_icon, padded_to(picture, plugin->size).get());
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
    // changes: the panel's size, for the plugin, whose new picture follows.
    connect<gboolean(GtkStatusIcon *, gint)>(icon, "size-changed", [plugin](GtkStatusIcon *, gint size) {
        if (size != plugin->size)
            panel_plugin_set_size(plugin, size);
        return gboolean(TRUE);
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
    copy_picture(plugin, button);
    copy_tooltip(icon, button);
    // The button's picture changes with the size: the icon's with it.
    // Through the plugin: the icon goes before the button at the end.
    connect<void(GObject *, GParamSpec *)>(button, "notify::image", [plugin](GObject *self, GParamSpec *) {
        copy_picture(plugin, GTK_BUTTON(self));
    });
    connect<void(GObject *, GParamSpec *)>(button, "notify::tooltip-text", [plugin](GObject *self, GParamSpec *) {
        if (plugin->status_icon)
            copy_tooltip(plugin->status_icon, GTK_BUTTON(self));
    });
}
