// SPDX-License-Identifier: GPL-2.0-or-later
// seekstrip-bare-window [QUERY]: the result list and the query entry in a
// plain window, each row's model text shown as it stands. For trying the
// search core by hand, for the demo and for benchmarks.
#include <gtk/gtk.h>

#include "result_list.h"
#include "search_runner.h"
#include "vfs/thunar-vfs.h"

int main(int argc, char **argv)
{
    search_threads_init();
    gtk_init(&argc, &argv);
    thunar_vfs_init();
    gdk_threads_init();
    gdk_threads_enter();

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Seekstrip result list");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkListStore *store = result_store_new();
    SearchPlugin *state = search_plugin_new(window, store);

    GtkWidget *box = gtk_vbox_new(FALSE, 5);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Icon", gtk_cell_renderer_pixbuf_new(),
                                                "pixbuf", COLUMN_ICON, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Text", gtk_cell_renderer_text_new(),
                                                "text", COLUMN_TEXT, nullptr);
    GtkWidget *entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), view, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    state->query_entry = entry;
    g_signal_connect(entry, "changed", G_CALLBACK(search_changed), state);

    reset_results(state);
    if (argc > 1)
        gtk_entry_set_text(GTK_ENTRY(entry), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();

    search_cancel();
    search_plugin_free(state);
    g_object_unref(store);
    thunar_vfs_shutdown();
    gdk_threads_leave();
    return 0;
}
