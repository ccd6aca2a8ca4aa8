// SPDX-License-Identifier: GPL-2.0-or-later
// The About window: at most one, raised when asked for again.
#pragma once

#include <gtk/gtk.h>

// Handler of Help, About.
void show_about(GtkMenuItem *item, gpointer unused);
// The open About window, or null.
GtkWidget *about_window();
