// SPDX-License-Identifier: GPL-2.0-or-later
// The Properties dialog: shown sections, decorations, hits per section, the
// shortest query and the search window's fixed corner. Every change takes
// effect in memory at once; the settings file gets it at the next save.
#pragma once

#include <gtk/gtk.h>

#include "panel/xfce_panel.h"
#include "search_plugin.h"

// The handler of "configure-plugin": hides the search window, runs the
// dialog modally with the panel's menu blocked, then lays the list out
// afresh. Main thread, GDK lock.
void show_properties(XfcePanelPlugin *plugin, SearchPlugin *state);

// The window's rectangle in screen pixels.
struct WindowRectangle {
    gint x, y, width, height;
};

// A new fixed corner for a window last seen at `last`: `grow_corner`
// becomes `corner` and the remembered point that corner of `last`, so the
// next show puts the window where it was. A code outside 0 to 3 keeps no corner.
void change_grow_corner(SearchPlugin *state, gint corner, const WindowRectangle &last);

// The rectangle the window last had: its fixed corner at (coord_x, coord_y)
// by `grow_corner` (top left for a code outside 0 to 3), its size the
// window's last size.
WindowRectangle last_window_rectangle(const SearchPlugin *state);
