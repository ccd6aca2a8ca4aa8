// SPDX-License-Identifier: GPL-2.0-or-later
// seekstrip_tray_bench tray|window RUNS: the plugin as started by hand,
// its icon in the screen's notification area (which must be up) or its
// button in the panel-like window, in this process. RUNS times a press and
// release of the left button in the middle of the icon or the button, sent
// through the X server to the window that takes it there (the icon's own
// window in the tray's socket, the button's input window), timed from the
// press sent to the end of the search window's first expose, the X server
// caught up with; a second press hides it again, untimed. Prints
//   FORM min median max   (milliseconds)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/system_tray.h"
#include "panel/panel_plugin_private.h"
#include "plugin.h"
#include "search_runner.h"

namespace {

constexpr int EMBED_WAIT_MS = 20000;

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The window that takes a press on what the user presses, and the point in
// its middle; NULL while that has no place on the screen yet.
GdkWindow *press_target(XfcePanelPlugin *plugin, gint *x, gint *y)
{
    if (plugin->status_icon) {
        if (!gtk_status_icon_is_embedded(plugin->status_icon))
            return nullptr;
        // The icon's window: the one plug of this process.
        UniqueGList<> windows(gtk_window_list_toplevels());
        for (GList *window = windows.get(); window; window = window->next) {
            GtkWidget *plug = GTK_WIDGET(window->data);
            if (GTK_IS_PLUG(plug) && gtk_widget_get_mapped(plug)) {
                GtkAllocation allocation;
                gtk_widget_get_allocation(plug, &allocation);
                if (allocation.width < 2)
                    return nullptr;
                *x = allocation.width / 2;
                *y = allocation.height / 2;
                return gtk_widget_get_window(plug);
            }
        }
        return nullptr;
    }
    GtkWidget *button = gtk_bin_get_child(GTK_BIN(plugin));
    if (!button || !gtk_widget_get_mapped(button))
        return nullptr;
    GtkAllocation allocation;
    gtk_widget_get_allocation(button, &allocation);
    *x = allocation.width / 2;
    *y = allocation.height / 2;
    return GTK_BUTTON(button)->event_window;
}

void press(GdkWindow *target, gint x, gint y)
{
    gdk_test_simulate_button(target, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(target, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
}

// Runs inside gtk_main, as the plugin does: every step under the GDK lock.
struct Bench {
    XfcePanelPlugin *plugin = nullptr;
    GtkWidget *window = nullptr;
    int runs = 0;
    GdkWindow *target = nullptr;
    gint x = 0, y = 0;
    int settle = 0;  // ticks left before the first press
    double waited_since = 0;
    double pressed_at = -1;  // while the window is to come
    bool hiding = false;
    std::vector<double> times;
    int status = 0;
};

constexpr guint TICK_MS = 10;

void fail(Bench *bench, const char *what)
{
    fprintf(stderr, "seekstrip_tray_bench: %s\n", what);
    bench->status = 1;
    gtk_main_quit();
}

gboolean tick(gpointer data)
{
    auto *bench = static_cast<Bench *>(data);
    if (!bench->target) {
        bench->target = press_target(bench->plugin, &bench->x, &bench->y);
        if (!bench->target && now_ms() - bench->waited_since > EMBED_WAIT_MS)
            fail(bench, "the icon or the button never got its place");
        // The tray's own layout settled first.
        bench->settle = 50;
        return G_SOURCE_CONTINUE;
    }
    if (bench->settle > 0) {
        if (--bench->settle == 0)
            bench->target = press_target(bench->plugin, &bench->x, &bench->y);
        return G_SOURCE_CONTINUE;
    }
    if (bench->pressed_at >= 0) {
        if (now_ms() - bench->pressed_at > EMBED_WAIT_MS)
            fail(bench, "no search window after a press");
        return G_SOURCE_CONTINUE;
    }
    if (bench->hiding) {
        if (!gtk_widget_get_mapped(bench->window))
            bench->hiding = false;
        return G_SOURCE_CONTINUE;
    }
    if (gtk_widget_get_mapped(bench->window)) {
        // Shown and timed: hide it again, untimed.
        press(bench->target, bench->x, bench->y);
        bench->hiding = true;
        return G_SOURCE_CONTINUE;
    }
    if (int(bench->times.size()) == bench->runs) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    bench->pressed_at = now_ms();
    press(bench->target, bench->x, bench->y);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char **argv)
{
    search_threads_init();
    gtk_init(&argc, &argv);
    if (argc != 3 || (!g_str_equal(argv[1], "tray") && !g_str_equal(argv[1], "window")) || atoi(argv[2]) < 1) {
        fprintf(stderr, "usage: seekstrip_tray_bench tray|window RUNS\n");
        return 2;
    }
    bool tray = g_str_equal(argv[1], "tray");
    if (tray && !system_tray_present(gdk_screen_get_default())) {
        fprintf(stderr, "seekstrip_tray_bench: no notification area on the screen\n");
        return 1;
    }
    gchar *plugin_argv[] = {argv[0], const_cast<gchar *>(tray ? "--tray" : "--window"), nullptr};
    GtkWidget *widget = xfce_external_panel_plugin_new(2, plugin_argv, plugin_construct);
    if (!widget)
        return 1;
    Bench bench;
    bench.plugin = XFCE_PANEL_PLUGIN(widget);
    bench.runs = atoi(argv[2]);
    bench.window = plugin_state(bench.plugin)->search_window;
    bench.waited_since = now_ms();
    if (!tray)  // Clear of the panel along the top edge.
        gtk_window_move(GTK_WINDOW(gtk_widget_get_toplevel(widget)), 200, 300);
    connect<gboolean(GtkWidget *, GdkEventExpose *)>(
        bench.window, "expose-event", [&bench](GtkWidget *self, GdkEventExpose *) {
            if (bench.pressed_at >= 0) {
                gdk_display_sync(gtk_widget_get_display(self));
                bench.times.push_back(now_ms() - bench.pressed_at);
                bench.pressed_at = -1;
            }
            return gboolean(FALSE);
        }, G_CONNECT_AFTER);
    gtk_widget_show(widget);
    gdk_threads_add_timeout(TICK_MS, tick, &bench);
    gtk_main();
    if (bench.status == 0) {
        std::sort(bench.times.begin(), bench.times.end());
        printf("%s %.2f %.2f %.2f\n", argv[1], bench.times.front(), bench.times[bench.times.size() / 2],
               bench.times.back());
    }
    xfce_panel_plugin_remove(bench.plugin);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_leave();
    G_GNUC_END_IGNORE_DEPRECATIONS
    return bench.status;
}
