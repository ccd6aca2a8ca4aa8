// SPDX-License-Identifier: GPL-2.0-or-later
// panel_socket PLUGIN [ARG...]: the smallest panel. A window with a
// GtkSocket starts PLUGIN --socket-id=ID ARG... and embeds it. Each line on
// standard input is a request sent to the plugin ("size N", "save", "about",
// "configure", "remove"), or "drop", which destroys the socket as a panel
// going away does; standard output tells what happened: "embedded"
// with the plug's window id,
// "ok" after each request, "unembedded", and "exit STATUS" when the plugin
// has ended, after which the program ends too.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "panel/xfce_panel.h"

namespace {

GtkWidget *panel_socket = nullptr;  // until "drop"

void say(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

bool send_request(GtkSocket *socket, const std::string &line)
{
    GdkWindow *plug = gtk_socket_get_plug_window(socket);
    if (!plug)
        return false;
    long command = 0, value = 0;
    if (line.rfind("size ", 0) == 0) {
        command = PANEL_PLUGIN_SIZE;
        value = strtol(line.c_str() + 5, nullptr, 10);
    } else if (line == "save") {
        command = PANEL_PLUGIN_SAVE;
    } else if (line == "about") {
        command = PANEL_PLUGIN_ABOUT;
    } else if (line == "configure") {
        command = PANEL_PLUGIN_CONFIGURE;
    } else if (line == "remove") {
        command = PANEL_PLUGIN_REMOVE;
    } else {
        return false;
    }
    Owner<GdkEvent, gdk_event_free> owned(gdk_event_new(GDK_CLIENT_EVENT));
    GdkEvent *event = owned.get();
    event->client.window = GDK_WINDOW(g_object_ref(plug));
    event->client.send_event = TRUE;
    event->client.message_type = gdk_atom_intern_static_string(PANEL_PLUGIN_MESSAGE);
    event->client.data_format = 32;
    event->client.data.l[0] = command;
    event->client.data.l[1] = value;
    gboolean sent = gdk_event_send_client_message(event, GDK_WINDOW_XID(plug));
    gdk_flush();
    return sent;
}

}  // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc < 2) {
        fprintf(stderr, "usage: panel_socket PLUGIN [ARG...]\n");
        return 2;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Test panel");
    GtkWidget *socket = gtk_socket_new();
    gtk_container_add(GTK_CONTAINER(window), socket);
    gtk_widget_show_all(window);
    gtk_widget_realize(socket);

    connect<void(GtkSocket *)>(socket, "plug-added", [](GtkSocket *self) {
        std::string line = "embedded " + std::to_string(GDK_WINDOW_XID(gtk_socket_get_plug_window(self)));
        say(line.c_str());
    });
    connect<gboolean(GtkSocket *)>(socket, "plug-removed", [](GtkSocket *) -> gboolean {
        say("unembedded");
        return TRUE;  // keep the socket for the plugin's exit status
    });

    std::string socket_option = "--socket-id=" + std::to_string(gtk_socket_get_id(GTK_SOCKET(socket)));
    std::vector<char *> args{argv[1], socket_option.data()};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    GPid pid = 0;
    GError *raw_error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                       &raw_error)) {
        UniqueGError error(raw_error);
        fprintf(stderr, "panel_socket: %s\n", error->message);
        return 1;
    }
    g_child_watch_add(pid, [](GPid child, gint status, gpointer) {
        g_spawn_close_pid(child);
        std::string line = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        say(line.c_str());
        gtk_main_quit();
    }, nullptr);

    GIOChannel *input = g_io_channel_unix_new(0);
    panel_socket = socket;
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), [](GIOChannel *channel, GIOCondition, gpointer) {
        gchar *raw_line = nullptr;
        if (g_io_channel_read_line(channel, &raw_line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL)
            return gboolean(FALSE);
        UniqueGChar line(raw_line);
        g_strchomp(line.get());
        if (g_str_equal(line.get(), "drop") && panel_socket) {
            gtk_widget_destroy(panel_socket);
            panel_socket = nullptr;
            say("ok");
        } else {
            say(panel_socket && send_request(GTK_SOCKET(panel_socket), line.get()) ? "ok" : "failed");
        }
        return gboolean(TRUE);
    }, nullptr);
    Owner<GIOChannel, g_io_channel_unref> owned_input(input);

    gtk_main();
    return 0;
}
