// SPDX-License-Identifier: GPL-2.0-or-later
// The plugin from its construction to its teardown: the panel button and its
// picture, the panel signals, the twelve settings and their file.
#pragma once

#include <gtk/gtk.h>

#include "panel/xfce_panel.h"
#include "search_plugin.h"

// Builds the button, the search window and the record, reads the settings
// and takes the GDK lock, which the program entry gives back after its main
// loop. The panel library calls it once.
void plugin_construct(XfcePanelPlugin *plugin);

// The record plugin_construct made, until "free-data"; NULL after.
SearchPlugin *plugin_state(XfcePanelPlugin *plugin);

// Gives `button` the panel picture scaled to (size - 5) pixels square (at
// least 1) and asks for size x size pixels for it. TRUE: the size change is handled.
gboolean set_panel_icon(XfcePanelPlugin *plugin, gint size, GtkWidget *button);

// The built-in 32 x 32 picture. The caller owns it.
GdkPixbuf *panel_icon_new(void);

// The twelve keys of the plugin's settings file; a missing file or key
// leaves the record's value.
void settings_load(XfcePanelPlugin *plugin, SearchPlugin *state);
// Writes the twelve keys to the save location. Nothing is written when there
// is none; a save that fails leaves the file that was there whole.
void settings_save(XfcePanelPlugin *plugin, const SearchPlugin *state);

// The same on a file of one's own choosing. Only a regular file is read;
// anything else leaves the record as it is. settings_write_file replaces
// `path` whole (a link's target, keeping its mode); FALSE (and a warning
// naming the failed step) when any step fails, the old file then whole.
void settings_read_file(const char *path, SearchPlugin *state);
bool settings_write_file(const char *path, const SearchPlugin *state);

// Saves, stops every search, destroys the search window, releases the
// record and removes the overflow folder. The handler of "free-data".
void plugin_free_data(XfcePanelPlugin *plugin);
