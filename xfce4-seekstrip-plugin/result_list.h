// SPDX-License-Identifier: GPL-2.0-or-later
// The result list's layout: one header and one spacer row per enabled
// section, hit rows between them, and the "more..." row below the last.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "search_plugin.h"

// Empties the list, zeroes the counters and lays out the enabled sections.
// With no section enabled the list stays empty.
void reset_results(SearchPlugin *state);

// Puts a row (one trailing newline removed) at the section's insert
// position, with the icon of its file when the text is a path. Does nothing
// for no text, text that is not valid UTF-8 or a section that is not enabled.
void insert_row(SearchPlugin *state, int section, const char *text);

// Tells the views that the section's header row reads differently (its hit
// count changed), so that they measure and draw it anew. Under the GDK lock.
void header_changed(SearchPlugin *state, int section);

// The icon for a desktop entry's Icon value (an icon name, or a picture's
// path or file name), 16 pixels; NULL when nothing fits. The caller owns it.
GdkPixbuf *icon_for_name(const char *value);
