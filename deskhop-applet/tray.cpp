// SPDX-License-Identifier: GPL-2.0-or-later
#include "tray.h"

#include "applet.h"
#include "common/gtk_signals.h"
#include "icons.h"
#include "menu.h"

namespace {

// The program's name: the icon's tooltip, and its window's title, which
// is how tools reading the screen name it.
constexpr const char *TRAY_TITLE = "Deskhop Applet";

void set_picture(DeskhopApplet *self, int size)
{
    if (size <= DESKHOP_APPLET_MIN_ICON_SIZE || size == self->icon_size)
        return;
    self->icon_size = size;
    UniqueGObject<GdkPixbuf> picture(deskhop_applet_icon(ICON_APPLET, size));
    gtk_status_icon_set_from_pixbuf(self->tray.get(), picture.get());
}

void add_quit(DeskhopApplet *self)
{
    GtkWidget *popup = panel_applet_get_popup_menu(self->applet);
    if (!popup)
        return;
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), separator);
    GtkWidget *quit = gtk_image_menu_item_new_from_stock(GTK_STOCK_QUIT, nullptr);
    gtk_widget_show(quit);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), quit);
    PanelApplet *applet = self->applet;
    // The applet's end ends the factory's main loop, with status 0.
    connect<void(GtkMenuItem *)>(quit, "activate", [applet](GtkMenuItem *) {
        gtk_widget_destroy(GTK_WIDGET(applet));
    });
}

}  // namespace

void deskhop_applet_tray_show(DeskhopApplet *self)
{
    self->tray.reset(gtk_status_icon_new());
    GtkStatusIcon *icon = self->tray.get();
    gtk_status_icon_set_name(icon, "deskhop-applet");
    gtk_status_icon_set_title(icon, TRAY_TITLE);
    gtk_status_icon_set_tooltip_text(icon, TRAY_TITLE);
    add_quit(self);
    set_picture(self, int(panel_applet_get_size(self->applet)));
    // The tray gives the icon its size, square, and again whenever it changes.
    connect<gboolean(GtkStatusIcon *, gint)>(icon, "size-changed", [self](GtkStatusIcon *, gint size) {
        set_picture(self, size);
        return TRUE;
    });
    connect<void(GtkStatusIcon *)>(icon, "activate", [self](GtkStatusIcon *) { deskhop_applet_tray_activate(self); });
    connect<void(GtkStatusIcon *, guint, guint)>(icon, "popup-menu", [self](GtkStatusIcon *, guint button, guint time) {
        deskhop_applet_tray_popup(self, button, time);
    });
    gtk_status_icon_set_visible(icon, TRUE);
}

void deskhop_applet_tray_activate(DeskhopApplet *self)
{
    // Activated by a press of the left button or from the keyboard: the
    // event's time lets the menu take the pointer and the keyboard.
    deskhop_applet_menu_popup(self, 1, gtk_get_current_event_time(), gtk_status_icon_position_menu,
                              self->tray.get());
}

void deskhop_applet_tray_popup(DeskhopApplet *self, guint button, guint32 time)
{
    GtkWidget *popup = panel_applet_get_popup_menu(self->applet);
    if (popup)
        gtk_menu_popup(GTK_MENU(popup), nullptr, nullptr, gtk_status_icon_position_menu, self->tray.get(),
                       button, time);
}
