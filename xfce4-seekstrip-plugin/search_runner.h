// SPDX-License-Identifier: GPL-2.0-or-later
// The search: each long enough edit of the query starts a worker thread that
// runs locate and streams its hits into the result list. The newest worker
// is `current_search`; older ones stop at their next line.
#pragma once

#include <gtk/gtk.h>

#include "search_plugin.h"

// Sets up the GLib thread system; call in the program entry before GTK and
// GDK's thread support.
void search_threads_init(void);

// The newest search worker, or NULL. Read and written atomically.
GThread *current_search_get(void);

// Classifies one line of locate's output (its newline is removed in place)
// and inserts it when its section still has room. Under the GDK lock.
void add_hit(SearchPlugin *state, char *line);

// Handler of the query entry's "changed" signal, `data` the SearchPlugin.
// Runs on the main thread under the GDK lock.
void search_changed(GtkEditable *entry, gpointer data);

// Supersedes every running worker and clears `current_search`. Under the GDK
// lock; once it returns no worker touches the record again, so teardown may
// release it.
void search_cancel(void);

// Shows "locate clould not be executed!" from the main thread, for workers
// whose locate could not be started. Takes the GDK lock: call it without.
void show_locate_error_later(void);

// Workers started and not yet ended (locate waited for).
gint search_workers_running(void);
