// SPDX-License-Identifier: GPL-2.0-or-later
// xfce4-seekstrip-plugin: started by the panel (or by hand) with the panel's
// options, which the panel library reads. Exit status 0, or 1 when the
// options give no plugin.
#include <gtk/gtk.h>

#include "common/gtk_signals.h"

#include "panel/xfce_panel.h"
#include "plugin.h"
#include "search_runner.h"

int main(int argc, char **argv)
{
    search_threads_init();
    gtk_init(&argc, &argv);
    GtkWidget *plugin = xfce_external_panel_plugin_new(argc, argv, plugin_construct);
    if (!plugin)
        return 1;
    connect<void(GtkWidget *)>(plugin, "destroy", [](GtkWidget *) { gtk_main_quit(); }, G_CONNECT_AFTER);
    gtk_widget_show(plugin);
    gtk_main();
    // Taken in plugin_construct; held through every handler until here.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_leave();
    G_GNUC_END_IGNORE_DEPRECATIONS
    return 0;
}
