// SPDX-License-Identifier: GPL-2.0-or-later
// The rows the main window's table shows: a tree model of its own over one
// small record per node, which the view reads directly. The texts, bar and
// light a cell shows are made from the record when the view asks for them,
// so a row costs its record, not nine stored values.
//
// Columns as in main_window.h; sortable by every column, numbers as
// numbers. A sorted model does not move a changed row at once: the caller
// changes the rows of a batch and then places them with node_rows_place(),
// one reordering for the batch.
//
// Main thread only, with the GDK lock held, like any model a view reads.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

G_BEGIN_DECLS

#define SKYHARK_TYPE_NODE_ROWS (node_rows_get_type())
#define SKYHARK_NODE_ROWS(object) (G_TYPE_CHECK_INSTANCE_CAST((object), SKYHARK_TYPE_NODE_ROWS, NodeRows))

struct NodeRowsData;

struct NodeRows {
    GObject parent;
    NodeRowsData *data;
};

struct NodeRowsClass {
    GObjectClass parent_class;
};

GType node_rows_get_type();

G_END_DECLS

// An empty model, unsorted; a new reference.
NodeRows *node_rows_new();

// The row of the address (6 bytes), or -1. Rows are numbered in the order
// they were added and keep their number.
int node_rows_find(NodeRows *rows, const std::uint8_t *mac);
// Adds a row, lit, at the end of the view's order; placed by the next
// node_rows_place() when the model is sorted. The SSID is copied (its first
// 255 characters), the vendor text kept once for all rows that name it, as
// shown: valid UTF-8, cut with an ellipsis at a line break.
// Returns the row's number.
int node_rows_add(NodeRows *rows, const std::uint8_t *mac, const char *ssid, const char *vendor, int strength,
                  int count, long seen);
// A new frame's values for a row: strength (1..100), count and time, and the
// light on.
void node_rows_set(NodeRows *rows, int row, int strength, int count, long seen);
// Puts out the light of every lit row whose last frame is at least
// `seconds` before `now`, or after it (the clock was set back).
void node_rows_expire(NodeRows *rows, long now, long seconds);
// Moves the rows added or changed since the last call to their places in
// the sort order: one "rows-reordered" for all of them, none when the
// order stands.
void node_rows_place(NodeRows *rows);
// The view's iterator for a row.
GtkTreeIter node_rows_iter(NodeRows *rows, int row);
