// SPDX-License-Identifier: GPL-2.0-or-later
#include "menu.h"

#include <glib/gi18n.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "applet.h"
#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "launch.h"
#include "preferences.h"

namespace {

constexpr guint LEFT_BUTTON = 1;
constexpr guint RIGHT_BUTTON = 3;
using UniqueGDir = Owner<GDir, g_dir_close>;

bool has_group(const DeskhopAppletMenuItem *item)
{
    return item->group && item->group[0];
}

void on_item_press(DeskhopAppletMenuItem *item, guint button)
{
    switch (item->kind) {
    case MENU_ITEM_PROFILE:
        deskhop_applet_launch(button == RIGHT_BUTTON ? DESKHOP_LAUNCH_EDIT : DESKHOP_LAUNCH_CONNECT,
                              item->file_name, nullptr, nullptr);
        break;
    case MENU_ITEM_DISCOVERED:
        deskhop_applet_launch(button == RIGHT_BUTTON ? DESKHOP_LAUNCH_NEW : DESKHOP_LAUNCH_QUICK_CONNECT,
                              nullptr, item->name, item->protocol);
        break;
    default:
        deskhop_applet_launch(DESKHOP_LAUNCH_QUICK_CONNECT, nullptr, nullptr, nullptr);
        break;
    }
}

// A new, shown entry that starts the client when a button is pressed over it.
GtkWidget *entry(int kind, const char *text)
{
    GtkWidget *item = deskhop_applet_menu_item_new(kind, text);
    if (!item)
        return nullptr;
    connect<gboolean(GtkWidget *, GdkEventButton *)>(item, "button-press-event",
                                                     [](GtkWidget *widget, GdkEventButton *event) {
                                                         on_item_press(DESKHOP_APPLET_MENU_ITEM(widget),
                                                                       event->button);
                                                         return FALSE;
                                                     });
    gtk_widget_show(item);
    return item;
}

void append_separator(GtkWidget *menu)
{
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
}

void close_group(DeskhopApplet *self)
{
    if (self->current_group && !deskhop_applet_pref_get_boolean("applet_hide_count")) {
        UniqueGChar label(g_strdup_printf("%s (%i)", self->current_group, self->current_group_count));
        gtk_menu_item_set_label(GTK_MENU_ITEM(self->current_group_item), label.get());
    }
    self->current_group = nullptr;
    self->current_group_count = 0;
    self->current_group_item = nullptr;
}

void place(DeskhopApplet *self, DeskhopAppletMenuItem *item)
{
    if (!has_group(item)) {
        close_group(self);
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), GTK_WIDGET(item));
        return;
    }
    if (g_strcmp0(item->group, self->current_group) != 0) {
        close_group(self);
        self->current_group = item->group;
        GtkWidget *group = gtk_image_menu_item_new_with_label(item->group);
        gtk_widget_show(group);
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), group);
        gtk_image_menu_item_set_image(
            GTK_IMAGE_MENU_ITEM(group),
            gtk_image_new_from_icon_name(item->kind == MENU_ITEM_DISCOVERED ? "folder-remote" : "folder",
                                         GTK_ICON_SIZE_MENU));
        GtkWidget *submenu = gtk_menu_new();
        gtk_widget_show(submenu);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(group), submenu);
        self->current_group_item = group;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu_item_get_submenu(GTK_MENU_ITEM(self->current_group_item))),
                          GTK_WIDGET(item));
    self->current_group_count++;
}

void position_menu(GtkMenu *menu, gint *x, gint *y, gboolean *push_in, gpointer user_data)
{
    auto *self = static_cast<DeskhopApplet *>(user_data);
    GtkWidget *applet = GTK_WIDGET(self->applet);
    GtkRequisition request;
    gtk_widget_size_request(GTK_WIDGET(menu), &request);
    gdk_window_get_origin(gtk_widget_get_window(applet), x, y);
    GtkAllocation icon;
    gtk_widget_get_allocation(self->icon, &icon);
    switch (panel_applet_get_orient(self->applet)) {
    case PANEL_APPLET_ORIENT_UP:
        *y -= request.height;
        break;
    case PANEL_APPLET_ORIENT_DOWN:
        *y += icon.width;
        break;
    case PANEL_APPLET_ORIENT_LEFT:
        *x -= request.width;
        break;
    case PANEL_APPLET_ORIENT_RIGHT:
        *x += icon.width;
        break;
    }
    GdkScreen *screen = gtk_widget_get_screen(applet);
    *x = std::min(*x, gdk_screen_get_width(screen) - request.width - 1);
    *y = std::min(*y, gdk_screen_get_height(screen) - request.height - 1);
    *push_in = TRUE;
}

}  // namespace

std::string deskhop_applet_menu_order(void)
{
    std::string groups = deskhop_applet_pref_get_string("groups");
    return groups + (groups.empty() ? "" : ",") + _("Discovered");
}

int deskhop_applet_menu_compare(const DeskhopAppletMenuItem *a, const DeskhopAppletMenuItem *b,
                                const char *order)
{
    bool a_grouped = has_group(a), b_grouped = has_group(b);
    if (a_grouped != b_grouped)
        return a_grouped ? -1 : 1;
    if (!a_grouped || g_str_equal(a->group, b->group))
        return g_strcmp0(a->name, b->name);
    // A plain substring search, as the order text is matched: a group also
    // matches inside a longer name or across a comma.
    const char *a_at = g_strrstr(order, a->group);
    const char *b_at = g_strrstr(order, b->group);
    if (a_at && !b_at)
        return -1;
    if (b_at && !a_at)
        return 1;
    if (a_at && b_at && a_at != b_at)
        return a_at < b_at ? -1 : 1;
    return strcmp(a->group, b->group);
}

GtkWidget *deskhop_applet_menu_build(DeskhopApplet *self)
{
    gboolean quick_on_top = deskhop_applet_pref_get_boolean("applet_quick_ontop");
    self->menu = gtk_menu_new();
    if (quick_on_top) {
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), entry(MENU_ITEM_QUICK_CONNECT, nullptr));
        append_separator(self->menu);
    }

    std::vector<DeskhopAppletMenuItem *> items;
    // A user who never saved a profile has no folder: the discovered
    // servers are listed all the same.
    std::string folder = deskhop_applet_client_folder();
    if (UniqueGDir dir{g_dir_open(folder.c_str(), 0, nullptr)}) {
        while (const gchar *name = g_dir_read_name(dir.get())) {
            if (!g_str_has_suffix(name, ".deskhop"))
                continue;
            UniqueGChar path(g_build_filename(folder.c_str(), name, nullptr));
            if (GtkWidget *item = entry(MENU_ITEM_PROFILE, path.get()))
                items.push_back(DESKHOP_APPLET_MENU_ITEM(item));
        }
    }
    // Whatever the daemon reported by now is listed: its pending events are
    // taken in before the table is read.
    deskhop_avahi_poll(self->discovery.get());
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, self->discovery->table.get());
    while (g_hash_table_iter_next(&iter, &key, &value))
        items.push_back(DESKHOP_APPLET_MENU_ITEM(entry(MENU_ITEM_DISCOVERED, static_cast<char *>(value))));

    std::string order = deskhop_applet_menu_order();
    std::sort(items.begin(), items.end(), [&order](DeskhopAppletMenuItem *a, DeskhopAppletMenuItem *b) {
        return deskhop_applet_menu_compare(a, b, order.c_str()) < 0;
    });
    self->current_group = nullptr;
    self->current_group_count = 0;
    for (DeskhopAppletMenuItem *item : items)
        place(self, item);
    close_group(self);

    if (!quick_on_top) {
        append_separator(self->menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), entry(MENU_ITEM_QUICK_CONNECT, nullptr));
    }
    return self->menu;
}

gboolean deskhop_applet_menu_button_press(DeskhopApplet *self, GdkEventButton *event)
{
    if (event->button != LEFT_BUTTON)
        return FALSE;
    if (event->type != GDK_BUTTON_PRESS)
        return TRUE;
    deskhop_applet_menu_popup(self, event->button, event->time, position_menu, self);
    return TRUE;
}

void deskhop_applet_menu_popup(DeskhopApplet *self, guint button, guint32 time, GtkMenuPositionFunc position,
                               gpointer position_data)
{
    self->popup_time = time;
    GtkWidget *menu = deskhop_applet_menu_build(self);
    GtkWidget *applet = GTK_WIDGET(self->applet);
    gtk_widget_set_state(applet, GTK_STATE_SELECTED);
    connect<void(GtkMenuShell *)>(menu, "deactivate", [self](GtkMenuShell *) { deskhop_applet_menu_closed(self); });
    gtk_menu_attach_to_widget(GTK_MENU(menu), applet, nullptr);
    gtk_widget_realize(menu);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, position, position_data, button, time);
}

void deskhop_applet_menu_closed(DeskhopApplet *self)
{
    GtkWidget *menu = self->menu;
    self->menu = nullptr;
    gtk_widget_set_state(GTK_WIDGET(self->applet), GTK_STATE_NORMAL);
    if (guint32(gtk_get_current_event_time() - self->popup_time) <= DESKHOP_APPLET_DOUBLE_PRESS)
        deskhop_applet_launch(DESKHOP_LAUNCH_MAIN, nullptr, nullptr, nullptr);
    // A closed menu is not used again; it goes once the event that closed
    // it (perhaps a press on one of its entries) is done.
    if (menu)
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(data));
            return FALSE;
        }, g_object_ref(menu), g_object_unref);
}
