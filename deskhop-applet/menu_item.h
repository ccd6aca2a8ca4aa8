// SPDX-License-Identifier: GPL-2.0-or-later
// An entry of the connection menu: a profile file, Quick Connect or a
// discovered server, with the texts it was made from.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "common/glib_owners.h"

enum DeskhopAppletMenuItemKind {
    MENU_ITEM_PROFILE = 0,
    MENU_ITEM_QUICK_CONNECT = 1,
    MENU_ITEM_DISCOVERED = 2,
};

struct DeskhopAppletMenuItem {
    GtkImageMenuItem parent;
    int kind;
    // Each its own copy, released on the item's "destroy" (once, however
    // often "destroy" comes).
    gchar *file_name;  // the profile file's path (profiles only)
    gchar *name;       // the label; none for a profile without a readable name,
                       // whose label shows its file's name
    gchar *group;      // the submenu it goes into, none or "" for the top level
    gchar *protocol;
    gchar *server;     // the tooltip
    gboolean ssh_enabled;
};

struct DeskhopAppletMenuItemClass {
    GtkImageMenuItemClass parent_class;
};

// Keeps a menu's label narrower than a window can be, however long its
// text: what does not fit is cut with "…" at the place mode says. The text
// itself, which accessibility tools read, stays whole.
void deskhop_applet_menu_label_fit(GtkWidget *label, PangoEllipsizeMode mode);
// A text from outside as a menu's label shows it: on one line, each
// character that ends a line (line feed, carriage return, the Unicode
// line and paragraph separators and the other mandatory breaks) shown as
// a space.
std::string deskhop_applet_menu_label_text(const char *text);

GType deskhop_applet_menu_item_get_type(void);
#define DESKHOP_TYPE_APPLET_MENU_ITEM (deskhop_applet_menu_item_get_type())
#define DESKHOP_APPLET_MENU_ITEM(object) \
    (G_TYPE_CHECK_INSTANCE_CAST((object), DESKHOP_TYPE_APPLET_MENU_ITEM, DeskhopAppletMenuItem))
#define DESKHOP_IS_APPLET_MENU_ITEM(object) \
    (G_TYPE_CHECK_INSTANCE_TYPE((object), DESKHOP_TYPE_APPLET_MENU_ITEM))

// What a profile's entry shows, read from its file on any thread: none
// loaded when it is no regular file or does not load as a key file.
struct DeskhopAppletProfile {
    bool loaded = false;
    UniqueGChar name, group, protocol, server;
    gboolean ssh_enabled = FALSE;
};
DeskhopAppletProfile deskhop_applet_profile_read(const char *path);
// The entry of the profile file at path, from what was read of it, or none
// when nothing was loaded.
GtkWidget *deskhop_applet_menu_item_new_for_profile(const char *path, DeskhopAppletProfile profile);

// text: the profile file's path (profiles) or the server's "host:port"
// (discovered servers); unused for Quick Connect. None for a profile file
// that is no regular file or does not load as a key file.
GtkWidget *deskhop_applet_menu_item_new(int kind, const char *text);
// Which picture of the icon table an entry of this protocol shows.
int deskhop_applet_menu_item_icon(const char *protocol, gboolean ssh_enabled);
