// SPDX-License-Identifier: GPL-2.0-or-later
// The Preferences window: edits device_name, and Save writes the rc file.
#pragma once

#include <gtk/gtk.h>

// Handler of File, Preferences: reads the rc file every time, then shows the
// window (building it when it is not open).
void show_preferences(GtkMenuItem *item, gpointer unused);
// Handler of the entry's "changed": every edit sets device_name at once.
void device_changed(GtkEditable *entry, gpointer unused);
// The open Preferences window, or null.
GtkWidget *preferences_window();
