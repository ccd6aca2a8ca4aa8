// SPDX-License-Identifier: GPL-2.0-or-later
// menu_bench PROFILES SERVERS RUNS: the connection menu of an applet in a
// shown window (under an X server), built from PROFILES profile files in a
// temporary HOME and SERVERS discovered servers, RUNS times. Each run is timed
// from the press on the icon to the menu mapped on the screen; prints
//   PROFILES SERVERS min median max   (milliseconds)
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applet.h"
#include "menu.h"
#include "testing/temp_folder.h"

namespace {

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Profiles as the client writes them, in ten groups, a tenth without group.
bool write_profiles(const std::string &client, int count)
{
    if (g_mkdir_with_parents(client.c_str(), 0755) != 0)
        return false;
    for (int i = 0; i < count; i++) {
        std::string keys = "[deskhop]\nname=Desk " + std::to_string(i) + "\nserver=host" +
                           std::to_string(i) + ".example:3389\nprotocol=" + (i % 2 ? "VNC" : "RDP") +
                           "\nssh_enabled=" + (i % 3 ? "false" : "true") + "\n";
        if (i % 10)
            keys += "group=Group " + std::to_string(i % 10) + "\n";
        std::string path = client + "/profile-" + std::to_string(i) + ".deskhop";
        if (!g_file_set_contents(path.c_str(), keys.c_str(), -1, nullptr))
            return false;
    }
    std::string pref = "[deskhop_pref]\ngroups=Group 3,Group 1\n";
    return g_file_set_contents((client + "/deskhop.pref").c_str(), pref.c_str(), -1, nullptr);
}

void run_pending()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

}  // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc != 4) {
        fprintf(stderr, "usage: menu_bench PROFILES SERVERS RUNS\n");
        return 2;
    }
    int profiles = atoi(argv[1]), servers = atoi(argv[2]), runs = atoi(argv[3]);
    TempFolder home("deskhop-menu-bench.XXXXXX");
    if (!home.made() || !write_profiles(home.path() + "/.deskhop", profiles))
        return 1;
    g_setenv("HOME", home.path().c_str(), TRUE);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    PanelApplet *applet = PANEL_APPLET(panel_applet_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(applet));
    if (!deskhop_applet_factory(applet, DESKHOP_APPLET_IID, nullptr))
        return 1;
    gtk_widget_set_size_request(window, 48, 24);
    gtk_widget_show(window);
    run_pending();
    DeskhopApplet *self = deskhop_applet_get(applet);
    for (int i = 0; i < servers; i++)
        g_hash_table_insert(self->discovery->table.get(), g_strdup_printf("Server %d,_rfb._tcp,local", i),
                            g_strdup_printf("server-%d.local:%d", i, 5900 + i));

    std::vector<double> times;
    for (int run = 0; run < runs; run++) {
        GdkEventButton event{};
        event.type = GDK_BUTTON_PRESS;
        event.window = gtk_widget_get_window(GTK_WIDGET(applet));
        event.button = 1;
        event.time = GDK_CURRENT_TIME;
        double start = now_ms();
        deskhop_applet_menu_button_press(self, &event);
        GtkWidget *menu = self->menu;
        while (!gtk_widget_get_mapped(menu))
            gtk_main_iteration();
        run_pending();
        times.push_back(now_ms() - start);
        gtk_menu_popdown(GTK_MENU(menu));
        run_pending();
    }
    std::sort(times.begin(), times.end());
    printf("%d %d %.2f %.2f %.2f\n", profiles, servers, times.front(), times[times.size() / 2], times.back());
    gtk_widget_destroy(window);
    return 0;
}
