// SPDX-License-Identifier: GPL-2.0-or-later
// keysweep: takes no options of its own (GTK takes its standard ones) and
// always exits with status 0.
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "assistant.h"

int main(int argc, char **argv)
{
    bindtextdomain("keysweep", KEYSWEEP_LOCALEDIR);
    bind_textdomain_codeset("keysweep", "UTF-8");
    textdomain("keysweep");
    gtk_init(&argc, &argv);

    AssistantState *state = keysweep_assistant_new();
    gtk_widget_show_all(state->assistant);
    gtk_main();
    keysweep_assistant_free(state);
    return 0;
}
