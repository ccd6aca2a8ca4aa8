// SPDX-License-Identifier: GPL-2.0-or-later
// leak_probe [leak]: shows a window with a list and a label, as the programs
// do, so that GTK, GDK, Xlib, Pango and fontconfig make their caches; then
// destroys it. With "leak" it also leaks list stores with rows and a label,
// which LeakSanitizer must report under the suite's suppressions.
#include <gtk/gtk.h>

#include <cstring>

namespace {

GtkListStore *filled_store(int rows)
{
    GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    for (int i = 0; i < rows; ++i) {
        GtkTreeIter row;
        gchar *name = g_strdup_printf("row %d", i);
        gtk_list_store_insert_with_values(store, &row, -1, 0, name, 1, i, -1);
        g_free(name);
    }
    return store;
}

G_GNUC_NO_INLINE void leak_label()
{
    g_object_ref_sink(gtk_label_new("A leaked label"));
}

// Runs the main loop until the window has been drawn once.
void show_and_draw(GtkWidget *window)
{
    gtk_widget_show_all(window);
    gdk_window_process_all_updates();
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!gtk_widget_get_mapped(window) && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    gtk_init(&argc, &argv);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    GtkListStore *store = filled_store(20);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Name", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("A label in the window"), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    show_and_draw(window);
    gtk_widget_destroy(window);

    if (leak) {
        // The label first: the last pointer made may still sit in a register
        // or on the stack at exit, where the leak check would find it.
        leak_label();
        for (int i = 0; i < 3; ++i)
            filled_store(5);
    }
    return 0;
}
