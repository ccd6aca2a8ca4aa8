// SPDX-License-Identifier: GPL-2.0-or-later
// What the Preferences and About windows share: how the window is made and
// its "Close" button.
#pragma once

#include <gtk/gtk.h>

#include "common/gtk_signals.h"

// A realised top-level window, `width` pixels wide by default and of its
// natural height, that cannot be made smaller than its contents need, may
// be made larger, and shrinks back when its contents do.
inline GtkWidget *new_small_window(const char *title, const char *role, int width)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, -1);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_role(GTK_WINDOW(window), role);
    gtk_window_set_policy(GTK_WINDOW(window), FALSE, TRUE, TRUE);
    gtk_widget_realize(window);
    return window;
}

namespace close_button_detail {

inline gboolean release_button(gpointer button)
{
    g_object_unref(button);
    return FALSE;
}

}  // namespace close_button_detail

// A button labelled "Close" that destroys `window` when clicked.
inline GtkWidget *close_button_for(GtkWidget *window)
{
    GtkWidget *button = gtk_button_new_with_label("Close");
    // Whoever clicked may still touch the button once "clicked" returns (the
    // accessibility bridge emits "leave" on it after a click action), but the
    // window's destruction takes the button's last reference with it. Keeping
    // a reference until the main loop is idle again lets that caller finish.
    connect<void(GtkButton *)>(button, "clicked", [window](GtkButton *clicked) {
        g_object_ref(clicked);
        gdk_threads_add_idle(close_button_detail::release_button, clicked);
        gtk_widget_destroy(window);
    });
    return button;
}
