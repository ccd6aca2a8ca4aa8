// SPDX-License-Identifier: GPL-2.0-or-later
#include "panel/xfce_ui.h"

GtkWidget *xfce_create_panel_button(void)
{
    GtkWidget *button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // A click must not take the focus from the window the user works in.
    gtk_button_set_focus_on_click(GTK_BUTTON(button), FALSE);
    return button;
}
