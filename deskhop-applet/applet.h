// SPDX-License-Identifier: GPL-2.0-or-later
// The applet instance: its panel icon, its right-button verbs and discovery
// toggle, the about box, and the state the connection menu is built in.
#pragma once

#include <gtk/gtk.h>

#include "avahi.h"
#include "common/glib_owners.h"
#include "panel-applet/panel-applet.h"

constexpr const char *DESKHOP_APPLET_FACTORY_IID = "OAFIID:Deskhop_Applet_Factory";
constexpr const char *DESKHOP_APPLET_IID = "OAFIID:Deskhop_Applet";
constexpr const char *DESKHOP_APPLET_VERSION = "0.6.0";
// Milliseconds: a menu closed this soon after its pop-up opens the main window.
constexpr guint32 DESKHOP_APPLET_DOUBLE_PRESS = 500;
// Pixels: an icon this small or smaller is not redrawn.
constexpr int DESKHOP_APPLET_MIN_ICON_SIZE = 9;

using UniqueDeskhopAvahi = Owner<DeskhopAvahi, deskhop_avahi_free>;

// Where the applet shows its icon: in the panel (or the panel-like window
// or socket the factory gives it), or in the notification area.
enum DeskhopAppletForm {
    DESKHOP_APPLET_IN_PANEL,
    DESKHOP_APPLET_IN_TRAY,
};

struct DeskhopApplet {
    PanelApplet *applet = nullptr;  // the instance itself, not owned
    GtkWidget *icon = nullptr;      // the panel icon, the applet's child
    GtkWidget *menu = nullptr;      // the open connection menu, none when closed
    guint32 popup_time = 0;         // milliseconds, event time of the last pop-up
    int icon_size = 0;              // pixels, 0 until the first allocation
    UniqueDeskhopAvahi discovery;
    // The notification-area icon in the tray form, none in the panel.
    UniqueGObject<GtkStatusIcon> tray;
};

// The factory callback: builds the applet for iid "OAFIID:Deskhop_Applet",
// refuses any other. user_data is a DeskhopAppletForm *, or none for the panel.
gboolean deskhop_applet_factory(PanelApplet *applet, const gchar *iid, gpointer user_data);
// The state of an applet the factory built, or none.
DeskhopApplet *deskhop_applet_get(PanelApplet *applet);
// The right-button menu's description with the translated labels.
UniqueGChar deskhop_applet_popup_xml(void);
// The "EnableAvahi" listener's work, for a state text ("1" switches on).
void deskhop_applet_enable_avahi(DeskhopApplet *self, const char *state);
void deskhop_applet_about(DeskhopApplet *self);
