// SPDX-License-Identifier: GPL-2.0-or-later
// menu_bench [--tray] PROFILES SERVERS RUNS: the connection menu of an
// applet in a shown window (under an X server), built from PROFILES profile
// files in a temporary HOME and SERVERS discovered servers, RUNS times. Each
// run is timed from the press on the icon to the menu mapped and drawn on the
// screen, and to everything the menu leaves for later done (the submenus'
// entries made); prints, in milliseconds,
//   PROFILES SERVERS min median max settled-median
// --tray: the applet's icon in the screen's notification area instead, each
// press a real one on the icon through the X server's test extension.
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applet.h"
#include "menu.h"
#include "tray.h"
#include "common/system_tray.h"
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

GtkWidget *drawn_menu;  // the menu drawn since the last press, if any

void run_pending()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

// A click of the left button in the middle of the icon, as a user's: the
// pointer moved there, the button pressed, through the server's test
// extension. Released once the menu is up, as a quick click is.
void press_at(GtkStatusIcon *icon)
{
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    GdkRectangle area;
    gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr);
    XTestFakeMotionEvent(display, -1, area.x + area.width / 2, area.y + area.height / 2, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XFlush(display);
}

void release()
{
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
}

}  // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    bool tray = argc > 1 && g_str_equal(argv[1], "--tray");
    if (tray) {
        argc--;
        argv++;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: menu_bench [--tray] PROFILES SERVERS RUNS\n");
        return 2;
    }
    if (tray && !system_tray_present(gdk_screen_get_default())) {
        fprintf(stderr, "menu_bench: the screen has no notification area\n");
        return 1;
    }
    int profiles = atoi(argv[1]), servers = atoi(argv[2]), runs = atoi(argv[3]);
    TempFolder home("deskhop-menu-bench.XXXXXX");
    if (!home.made() || !write_profiles(home.path() + "/.deskhop", profiles))
        return 1;
    g_setenv("HOME", home.path().c_str(), TRUE);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    PanelApplet *applet = PANEL_APPLET(panel_applet_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(applet));
    DeskhopAppletForm form = tray ? DESKHOP_APPLET_IN_TRAY : DESKHOP_APPLET_IN_PANEL;
    if (!deskhop_applet_factory(applet, DESKHOP_APPLET_IID, &form))
        return 1;
    gtk_widget_set_size_request(window, 48, 24);
    if (!tray)
        gtk_widget_show(window);
    run_pending();
    DeskhopApplet *self = deskhop_applet_get(applet);
    // Embedded and given its place by the tray.
    for (int waited = 0; tray && !gtk_status_icon_is_embedded(self->tray.get()); waited++) {
        if (waited > 1000) {
            fprintf(stderr, "menu_bench: the icon did not go into the notification area\n");
            return 1;
        }
        g_usleep(10000);
        run_pending();
    }
    run_pending();
    for (int i = 0; i < servers; i++)
        g_hash_table_insert(self->discovery->table.get(), g_strdup_printf("Server %d,_rfb._tcp,local", i),
                            g_strdup_printf("server-%d.local:%d", i, 5900 + i));

    // Any menu's first drawing, noted as it happens.
    g_signal_add_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET), 0,
                               [](GSignalInvocationHint *, guint, const GValue *values, gpointer) -> gboolean {
                                   GObject *widget = static_cast<GObject *>(g_value_get_object(&values[0]));
                                   if (GTK_IS_MENU(widget) && !drawn_menu)
                                       drawn_menu = GTK_WIDGET(widget);
                                   return TRUE;
                               },
                               nullptr, nullptr);
    // One press on the icon and the menu it shows: the times to drawn and to
    // settled (milliseconds), or no menu when none was drawn within limit.
    struct Click {
        GtkWidget *menu;
        double drawn, settled;
    };
    auto click = [&](guint limit) {
        GdkEventButton event{};
        event.type = GDK_BUTTON_PRESS;
        event.window = gtk_widget_get_window(GTK_WIDGET(applet));
        event.button = 1;
        event.time = GDK_CURRENT_TIME;
        drawn_menu = nullptr;
        double start = now_ms();
        if (tray)
            press_at(self->tray.get());
        else
            deskhop_applet_menu_button_press(self, &event);
        // Shown: the menu drawn once, whenever the toolkit gets to it.
        bool late = false;
        guint timer = g_timeout_add(limit, [](gpointer flag) -> gboolean {
            *static_cast<bool *>(flag) = true;
            return FALSE;
        }, &late);
        while (!drawn_menu && !late)
            gtk_main_iteration();
        if (!late)
            g_source_remove(timer);
        Click done{drawn_menu, now_ms() - start, 0};
        if (tray)
            release();
        // Settled: whatever the menu left for later done too (its submenus).
        run_pending();
        done.settled = now_ms() - start;
        if (done.menu)
            gtk_menu_popdown(GTK_MENU(done.menu));
        run_pending();
        return done;
    };
    // Untimed clicks until one shows the menu: the tray may still be placing
    // the icon it has just embedded.
    for (int tries = 0; !click(1000).menu; tries++)
        if (tries == 10) {
            fprintf(stderr, "menu_bench: ten clicks on the icon showed no menu\n");
            return 1;
        }

    std::vector<double> times, settled;
    for (int run = 0; run < runs; run++) {
        Click done = click(5000);
        if (!done.menu) {
            fprintf(stderr, "menu_bench: run %d: no menu drawn 5 s after the press (%s)\n", run,
                    self->menu ? "built but not drawn" : "not built");
            return 1;
        }
        times.push_back(done.drawn);
        settled.push_back(done.settled);
    }
    std::sort(times.begin(), times.end());
    std::sort(settled.begin(), settled.end());
    printf("%d %d %.2f %.2f %.2f %.2f\n", profiles, servers, times.front(), times[times.size() / 2], times.back(),
           settled[settled.size() / 2]);
    gtk_widget_destroy(window);
    return 0;
}
