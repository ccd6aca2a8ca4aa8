// SPDX-License-Identifier: GPL-2.0-or-later
// The connection menu of the left button: the client's profiles in their
// groups, the discovered servers, and Quick Connect, built anew at each press.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "menu_item.h"

struct DeskhopApplet;

// The "groups" preference, then "," when it is not empty, then the
// translated "Discovered": the order of the submenus.
std::string deskhop_applet_menu_order(void);
// Negative when a goes first in a menu ordered by order.
int deskhop_applet_menu_compare(const DeskhopAppletMenuItem *a, const DeskhopAppletMenuItem *b,
                                const char *order);
// Builds the whole menu into self->menu, submenus filled, and returns it,
// not yet shown.
GtkWidget *deskhop_applet_menu_build(DeskhopApplet *self);
// The applet's "button-press-event": the left button pops the menu up.
gboolean deskhop_applet_menu_button_press(DeskhopApplet *self, GdkEventButton *event);
// Builds the menu and pops it up for a press of button at time
// (milliseconds, the event's), placed by position. The files are read and
// the top level made before it shows; the submenus' entries are made right
// after, one group a main-loop turn at idle, or at once for a group the user
// selects first or whose accessible an accessibility tool asks for.
void deskhop_applet_menu_popup(DeskhopApplet *self, guint button, guint32 time, GtkMenuPositionFunc position,
                               gpointer position_data);
// The menu's "deactivate": closed within 500 ms of its pop-up opens the main window.
void deskhop_applet_menu_closed(DeskhopApplet *self);
