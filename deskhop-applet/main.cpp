// SPDX-License-Identifier: GPL-2.0-or-later
// The applet's process: a factory that the panel activates, or run by hand,
// an icon in the notification area or a small panel of its own.
#include <stdio.h>

#include "applet.h"
#include "tray.h"
#include "common/standard_descriptors.h"
#include "common/system_tray.h"

using UniqueGOptionContext = Owner<GOptionContext, g_option_context_free>;

namespace {

// The form asked for on the command line; neither: the notification area
// when the screen has one.
gboolean tray_asked = FALSE;
gboolean window_asked = FALSE;

const GOptionEntry FORM_OPTIONS[] = {
    {"tray", 0, 0, G_OPTION_ARG_NONE, &tray_asked,
     "Show the icon in the notification area, once there is one", nullptr},
    {"window", 0, 0, G_OPTION_ARG_NONE, &window_asked, "Show the panel-like window", nullptr},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

}  // namespace

int main(int argc, char **argv)
{
    // Before the display's connection is made: what is logged or printed
    // would otherwise go into the one that took a closed descriptor's number.
    keep_standard_descriptors_open();
    UniqueGOptionContext context(g_option_context_new(""));
    g_option_context_add_main_entries(context.get(), FORM_OPTIONS, nullptr);
    g_option_context_add_group(context.get(), gtk_get_option_group(TRUE));
    g_option_context_add_group(context.get(), bonobo_activation_get_goption_group());
    GError *error = nullptr;
    if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
        UniqueGError owned(error);
        if (owned)
            fprintf(stderr, "Cannot parse arguments: %s.\n", owned->message);
        else
            fprintf(stderr, "Cannot parse arguments.\n");
        return 1;
    }
    if (tray_asked && window_asked) {
        fprintf(stderr, "Cannot parse arguments: --tray and --window exclude each other.\n");
        return 1;
    }
    gtk_init(&argc, &argv);
    if (!bonobo_init(&argc, argv)) {
        fprintf(stderr, "Cannot initialize bonobo.\n");
        return 1;
    }
    // A plugged applet is in a panel whatever was asked.
    DeskhopAppletForm form = DESKHOP_APPLET_IN_PANEL;
    if (!panel_applet_factory_is_plugged() && !window_asked &&
        (tray_asked || system_tray_present(gdk_screen_get_default())))
        form = DESKHOP_APPLET_IN_TRAY;
    panel_applet_factory_set_windowless(form == DESKHOP_APPLET_IN_TRAY);
    int status = panel_applet_factory_main(DESKHOP_APPLET_FACTORY_IID, PANEL_TYPE_APPLET,
                                           deskhop_applet_factory, &form);
    return status;
}
