// SPDX-License-Identifier: GPL-2.0-or-later
// The applet's icon in the notification area: the connection menu on the
// left button, the right-button verbs and Quit on the right.
#pragma once

#include <gtk/gtk.h>

struct DeskhopApplet;

// Shows the applet's icon in the notification area (self->tray), and adds
// Quit to its right-button menu: Quit destroys the applet. An icon made
// before the tray is up shows once it is.
void deskhop_applet_tray_show(DeskhopApplet *self);
// The icon's "activate": the connection menu at the icon.
void deskhop_applet_tray_activate(DeskhopApplet *self);
// The icon's "popup-menu": the right-button menu at the icon.
void deskhop_applet_tray_popup(DeskhopApplet *self, guint button, guint32 time);
