// SPDX-License-Identifier: GPL-2.0-or-later
// What the threaded capture test and the load benchmark share: the packet
// sockets of the test network's capture namespace, and what the window's
// Packet Count column adds up to.
#pragma once

#include <gtk/gtk.h>

#include <fstream>
#include <string>
#include <utility>

#include "main_window.h"

// Packet sockets in this network namespace: the test's own, so a new one is
// the monitor's (a reference capture may be running beside it).
inline int packet_sockets()
{
    std::ifstream sockets("/proc/net/packet");
    std::string line;
    int lines = 0;
    while (std::getline(sockets, line))
        ++lines;
    return lines - 1;  // the heading
}

// The sum of the rows' packet counts and the number of rows, as the user
// reads them; the caller holds the GDK lock. {0, 0} once the window is gone.
inline std::pair<long, int> window_packet_counts()
{
    GtkTreeModel *model = main_window_store();
    if (!model)
        return {0, 0};
    long sum = 0;
    int rows = 0;
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *count = nullptr;
        gtk_tree_model_get(model, &iter, COLUMN_PACKETS, &count, -1);
        sum += g_ascii_strtoll(count, nullptr, 10);
        g_free(count);
        ++rows;
    }
    return {sum, rows};
}
