// SPDX-License-Identifier: GPL-2.0-or-later
// A window titled "Socket host" holding a GtkSocket, as a panel would: prints
// "socket ID" once it is shown, then "plugged" and "unplugged" as a plug
// comes and goes. Ends when its window is closed or on SIGTERM.
#include <gtk/gtk.h>
#include <stdio.h>

#include "common/gtk_signals.h"

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Socket host");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 32);
    GtkWidget *socket = gtk_socket_new();
    gtk_container_add(GTK_CONTAINER(window), socket);
    connect<void(GtkSocket *)>(socket, "plug-added", [](GtkSocket *) { printf("plugged\n"); });
    // TRUE keeps the socket for another plug.
    connect<gboolean(GtkSocket *)>(socket, "plug-removed", [](GtkSocket *) {
        printf("unplugged\n");
        return TRUE;
    });
    connect<void(GtkWidget *)>(window, "destroy", [](GtkWidget *) { gtk_main_quit(); });
    gtk_widget_show_all(window);
    printf("socket %lu\n", static_cast<unsigned long>(gtk_socket_get_id(GTK_SOCKET(socket))));
    gtk_main();
    return 0;
}
