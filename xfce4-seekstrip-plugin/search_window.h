// SPDX-License-Identifier: GPL-2.0-or-later
// The floating search window: the result list above the query entry, kept
// with one chosen corner at a remembered screen point while it grows and
// shrinks with the list. Everything here runs on the main thread under the
// GDK lock.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "search_plugin.h"

// `grow_corner` values: which corner of the window stays at (coord_x, coord_y).
// Any other value keeps no corner.
enum GrowCorner {
    CORNER_TOP_RIGHT = 0,
    CORNER_TOP_LEFT = 1,
    CORNER_BOTTOM_RIGHT = 2,
    CORNER_BOTTOM_LEFT = 3,
};

// Builds the hidden window, its result store and the record that refers to
// both (with its defaults), and stores the entry in it. The list is not laid
// out yet: call reset_results once the settings are read.
SearchPlugin *search_window_new(void);

// The result list's view.
GtkTreeView *search_window_list(const SearchPlugin *state);

// Stops every search, destroys the window and releases the store and the
// record. The overflow folder is left for overflow_folder_remove().
void search_window_destroy(SearchPlugin *state);

// Hides a shown window (remembering its corner, clearing the query and the
// list) or shows a hidden one with its corner at (coord_x, coord_y).
void toggle_window(SearchPlugin *state);

// Stores the window's fixed corner into coord_x and coord_y.
void remember_position(SearchPlugin *state);

// "size-request" handler of the window: moves it so that its fixed corner
// stays at (coord_x, coord_y) for the requested size.
void place_window(GtkWidget *window, GtkRequisition *requisition, SearchPlugin *state);

// A point moved by a length along one axis. A settings file may put the
// point anywhere an int reaches, so the sum stops at the int's ends instead
// of overflowing; placing the window brings it onto the screen anyway.
gint point_offset(gint point, gint length);

// Where the window's top-left corner goes for a window of `width` x `height`;
// FALSE when `grow_corner` keeps no corner.
gboolean corner_origin(const SearchPlugin *state, gint width, gint height, gint *x, gint *y);

// Cell data function of the "Text" column, `data` the SearchPlugin: headers
// with their hit counts, hits by their base names, desktop entries by Name.
void render_text(GtkTreeViewColumn *column, GtkCellRenderer *cell, GtkTreeModel *model, GtkTreeIter *row,
                 gpointer data);

// What render_text shows for a row's model text.
std::string row_label(const SearchPlugin *state, const char *text);
