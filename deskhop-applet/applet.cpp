// SPDX-License-Identifier: GPL-2.0-or-later
#include "applet.h"

#include <glib/gi18n.h>
#include <libintl.h>

#include "common/gtk_signals.h"
#include "icons.h"
#include "launch.h"
#include "menu.h"
#include "preferences.h"
#include "tray.h"

namespace {

// Builds one panel applet per factory call: an icon that follows the panel's thickness, a popup
// menu, and a service discovery that the menu can switch on and off. The factory makes the state,
// hangs it on the applet widget under a data key, and hands the same pointer to the signal
// handlers and menu callbacks. Menu verbs launch the program or show the about dialog, while the
// toggle arrives through a listener that saves the choice and starts or stops discovery. The state
// lives until the applet's "destroy".
constexpr const char *STATE_KEY = "deskhop-applet-state";
constexpr const char *ENABLE_AVAHI_KEY = "applet_enable_avahi";
// Must end in the id that the popup XML gives the toggle, since the factory sets the item's state
// through this path.
constexpr const char *ENABLE_AVAHI_COMMAND = "/commands/EnableAvahi";
constexpr const char *LICENSE =
    "This program is free software; you can redistribute it and/or modify it under the terms of "
    "the GNU General Public License as published by the Free Software Foundation; either version 2 "
    "of the License, or (at your option) any later version.\n\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
    "See the GNU General Public License for more details.";

void open_main(BonoboUIComponent *, gpointer, const char *)
{
    deskhop_applet_launch(DESKHOP_LAUNCH_MAIN, nullptr, nullptr, nullptr);
}

void open_preferences(BonoboUIComponent *, gpointer, const char *)
{
    deskhop_applet_launch(DESKHOP_LAUNCH_PREFERENCES, nullptr, nullptr, nullptr);
}

void show_about(BonoboUIComponent *, gpointer user_data, const char *)
{
    deskhop_applet_about(static_cast<DeskhopApplet *>(user_data));
}

// Each name must match a verb attribute in the popup XML. The toggle has no verb, so it is absent
// here and reported by enable_avahi_listener.
const BonoboUIVerb VERBS[] = {
    BONOBO_UI_VERB("OpenMain", open_main),
    BONOBO_UI_VERB("OpenPref", open_preferences),
    BONOBO_UI_VERB("About", show_about),
    BONOBO_UI_VERB_END,
};

void enable_avahi_listener(BonoboUIComponent *, const char *, Bonobo_UIComponent_EventType,
                           const char *state, gpointer user_data)
{
    deskhop_applet_enable_avahi(static_cast<DeskhopApplet *>(user_data), state);
}

// The icon is square, sized by the panel's thickness: the height on a horizontal panel, the width
// on a vertical one.
void resize_icon(DeskhopApplet *self, const GtkAllocation *allocation)
{
    int size;
    switch (panel_applet_get_orient(self->applet)) {
    case PANEL_APPLET_ORIENT_UP:
    case PANEL_APPLET_ORIENT_DOWN:
        size = allocation->height;
        break;
    case PANEL_APPLET_ORIENT_LEFT:
    case PANEL_APPLET_ORIENT_RIGHT:
        size = allocation->width;
        break;
    default:
        return;
    }
    // A new picture can cause another allocation, so an unchanged size must end here or the
    // handler would keep reloading. With icon_size 24, an allocation of 24 returns and one of 48
    // loads a new picture.
    if (size <= DESKHOP_APPLET_MIN_ICON_SIZE || size == self->icon_size)
        return;
    self->icon_size = size;
    // The image takes its own reference; ours is dropped at the end of the scope.
    UniqueGObject<GdkPixbuf> picture(deskhop_applet_icon(ICON_APPLET, size));
    gtk_image_set_from_pixbuf(GTK_IMAGE(self->icon), picture.get());
}

void bind_catalogue()
{
    bindtextdomain(GETTEXT_PACKAGE, DESKHOP_LOCALE_DIR);
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    // The _() macro looks texts up in the default domain, so binding the folder alone would leave
    // them untranslated.
    textdomain(GETTEXT_PACKAGE);
}

}  // namespace

UniqueGChar deskhop_applet_popup_xml(void)
{
    // Escaped: a translation may hold quotes or ampersands.
    return UniqueGChar(g_markup_printf_escaped(
        "    <popup name='button3'>"
        "      <menuitem name='OpenMain' verb='OpenMain' _label='%s' pixtype='stock' pixname='gtk-execute'  />"
        "      <menuitem name='OpenPref' verb='OpenPref' _label='%s' pixtype='stock' pixname='gtk-preferences'  />"
        "      <menuitem name='About'    verb='About'    _label='%s' pixtype='stock' pixname='gtk-about' />"
        "      <separator />"
        "      <menuitem name='EnableAvahi' type='toggle' id='EnableAvahi' _label='%s' />"
        "    </popup>",
        _("Open Main Window"), _("Preferences"), _("About"), _("Enable Service Discovery")));
}

void deskhop_applet_enable_avahi(DeskhopApplet *self, const char *state)
{
    // Without a discovery object the choice is not saved either.
    if (!self->discovery)
        return;
    // Only the first character counts: "1" turns discovery on; "0", an empty text or null turns it
    // off.
    if (state && g_str_has_prefix(state, "1")) {
        deskhop_applet_pref_set_boolean(ENABLE_AVAHI_KEY, TRUE);
        deskhop_avahi_start(self->discovery.get());
    } else {
        deskhop_applet_pref_set_boolean(ENABLE_AVAHI_KEY, FALSE);
        deskhop_avahi_stop(self->discovery.get());
    }
}

void deskhop_applet_about(DeskhopApplet *)
{
    const gchar *authors[] = {"Deskhop Applet developers <deskhop-applet@example.org>", nullptr};
    gtk_show_about_dialog(
        nullptr, "program-name", "Deskhop Applet", "version", DESKHOP_APPLET_VERSION, "comments",
        _("A GTK+/GNOME panel applet for Deskhop, the remote desktop client"), "authors", authors,
        "translator-credits", _("translator-credits"), "license", LICENSE, "wrap-license", TRUE, "logo",
        deskhop_applet_icon(ICON_APPLET, 0), "website", SUITE_HOME_PAGE,
        "copyright", "Copyright \xc2\xa9 2026 the Deskhop Applet developers", nullptr);
}

// Null before the factory has stored the state and again once "destroy" has cleared it.
DeskhopApplet *deskhop_applet_get(PanelApplet *applet)
{
    return static_cast<DeskhopApplet *>(g_object_get_data(G_OBJECT(applet), STATE_KEY));
}

gboolean deskhop_applet_factory(PanelApplet *applet, const gchar *iid, gpointer user_data)
{
    // Refused before anything is allocated, so there is nothing to undo.
    if (!g_str_equal(iid, DESKHOP_APPLET_IID))
        return FALSE;
    // Has to precede the popup XML, whose labels are translated as it is built.
    bind_catalogue();
    deskhop_applet_icons_load();

    auto *self = new DeskhopApplet;
    self->applet = applet;
    self->discovery.reset(deskhop_avahi_new());
    g_object_set_data(G_OBJECT(applet), STATE_KEY, self);

    self->icon = gtk_image_new();
    gtk_widget_show(self->icon);
    gtk_container_add(GTK_CONTAINER(applet), self->icon);

    // The state goes with the applet: released on its "destroy".
    connect<void(GtkWidget *)>(applet, "destroy", [self](GtkWidget *widget) {
        // Cleared before the delete, so that deskhop_applet_get gives null and not a freed
        // pointer.
        g_object_set_data(G_OBJECT(widget), STATE_KEY, nullptr);
        delete self;
    });
    connect<void(GtkWidget *, GtkAllocation *)>(
        self->icon, "size-allocate",
        [self](GtkWidget *, GtkAllocation *allocation) { resize_icon(self, allocation); });
    connect<gboolean(GtkWidget *, GdkEventButton *)>(
        applet, "button-press-event",
        [self](GtkWidget *, GdkEventButton *event) { return deskhop_applet_menu_button_press(self, event); });

    UniqueGChar xml = deskhop_applet_popup_xml();
    panel_applet_setup_menu(applet, xml.get(), VERBS, self);
    BonoboUIComponent *popup = panel_applet_get_popup_component(applet);
    bonobo_ui_component_add_listener(popup, "EnableAvahi", enable_avahi_listener, self);

    // Fills the panel's thickness, which resize_icon relies on to read the size from the
    // allocation.
    panel_applet_set_flags(applet, PANEL_APPLET_EXPAND_MINOR);
    panel_applet_set_background_widget(applet, GTK_WIDGET(applet));
    gtk_widget_show(GTK_WIDGET(applet));

    // Shows the saved choice in the toggle as well as acting on it, so that the menu and discovery
    // agree from the start.
    if (deskhop_applet_pref_get_boolean(ENABLE_AVAHI_KEY)) {
        bonobo_ui_component_set_prop(popup, ENABLE_AVAHI_COMMAND, "state", "1", nullptr);
        deskhop_avahi_start(self->discovery.get());
    }
    auto *form = static_cast<const DeskhopAppletForm *>(user_data);
    // A null form means the panel alone, without the tray icon.
    if (form && *form == DESKHOP_APPLET_IN_TRAY)
        deskhop_applet_tray_show(self);
    return TRUE;
}
