// SPDX-License-Identifier: GPL-2.0-or-later
// The applet's process: a factory that the panel activates, or run by hand,
// a small panel of its own.
#include <stdio.h>

#include "applet.h"

using UniqueGOptionContext = Owner<GOptionContext, g_option_context_free>;

int main(int argc, char **argv)
{
    UniqueGOptionContext context(g_option_context_new(""));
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
    gtk_init(&argc, &argv);
    if (!bonobo_init(&argc, argv)) {
        fprintf(stderr, "Cannot initialize bonobo.\n");
        return 1;
    }
    int status = panel_applet_factory_main(DESKHOP_APPLET_FACTORY_IID, PANEL_TYPE_APPLET,
                                           deskhop_applet_factory, nullptr);
    return status;
}
