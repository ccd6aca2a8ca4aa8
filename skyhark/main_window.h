// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: menus, the table of nodes and the 500 ms timer that puts
// out the lights of silent nodes.
//
// Locks, in this order on every thread: the GDK lock, then row_lock. The
// node table's batches call update_rows() from the main loop holding the
// GDK lock, as any other caller of update_row() must; refresh_lights() runs
// from a plain main-loop timeout and takes both itself.
#pragma once

#include <gtk/gtk.h>
#include <semaphore.h>

#include <cstddef>
#include <cstdint>

// Columns of the rows' model (node_rows.h).
enum {
    COLUMN_ADDRESS,    // "%02x:..:%02x", the row's key
    COLUMN_SSID,
    COLUMN_VENDOR,
    COLUMN_STRENGTH,   // "%d%%"
    COLUMN_BAR,        // GdkPixbuf, 2 x strength by 15 pixels
    COLUMN_PACKETS,    // "%d"
    COLUMN_ACTIVE,     // gboolean, true while the light is on
    COLUMN_LIGHT,      // GdkPixbuf, the on-light or the off-light
    COLUMN_LAST_SEEN,  // glong, seconds since the epoch of the latest frame
    N_COLUMNS,
    // What the Strength, Strength Bar and Packet Count columns sort by: the
    // numbers the texts show, so that 9 comes before 10 and 20% before 100%.
    // Sort orders of the model, not columns of it.
    SORT_BY_STRENGTH = N_COLUMNS,
    SORT_BY_PACKETS,
};

// Seconds of silence before a light goes out: 3 once the window is built,
// 1 to 5 from the Activation Time menu.
extern int activation_time;
// Binary semaphore guarding every change of the rows.
extern sem_t row_lock;

// Creates row_lock; called once before the sniffer thread starts.
void init_row_lock();

// Builds and shows the main window (main thread, GDK lock held).
GtkWidget *build_main_window();
// With the GDK lock held: builds the window, runs the main loop and
// releases the lock when the loop ends.
void run_main_window();

// One observation of a node (mac: 6 bytes); the caller holds the GDK lock.
// The strength is shown held to 1..100. Does nothing once the window is gone.
// The row is drawn at once when it is on screen; true when something was
// drawn, which the caller then flushes to the display.
bool update_row(const std::uint8_t *mac, const char *ssid, const char *vendor,
                int strength, int count);
// One node's row as the node table hands it over; the texts are borrowed.
struct RowUpdate {
    const std::uint8_t *mac;  // 6 bytes
    const char *ssid;
    const char *vendor;
    int strength;
    int count;
    long seen;  // seconds since the epoch of the node's latest frame
};
// The rows of a batch of nodes, each at most once, on the main thread with
// the GDK lock held. Nothing is drawn here: the view draws the changed rows
// at its next expose. A sorted view is reordered once for the batch, not
// once per row. Does nothing once the window is gone.
void update_rows(const RowUpdate *updates, std::size_t count);

// The 500 ms timeout; always returns TRUE.
gboolean refresh_lights(gpointer unused);
// Puts out every light whose node has been silent for activation_time
// seconds at `now` (seconds since the epoch), and every one whose node's
// latest frame is later than `now` (the clock was set back); both locks
// held by the caller.
void expire_rows(long now);

void set_activation_time(GtkMenuItem *item, gpointer number_text);
void toggle_column(GtkMenuItem *item, gpointer number_text);

// For the node table's tests and tools: the rows' model (also sortable),
// the view, and view column 1 to 7 as numbered in the Show Columns menu.
GtkTreeModel *main_window_store();
GtkTreeView *main_window_view();
GtkTreeViewColumn *main_window_column(int number);
