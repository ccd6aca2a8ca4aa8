// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferences.h"

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "config.h"
#include "small_window.h"

namespace {

GtkWidget *preferences = nullptr;
GtkWidget *device_entry = nullptr;  // in the open window
gulong device_changed_handler = 0;

// The entry shows device_name. A file may hold bytes that are not UTF-8;
// the entry shows them replaced, and the name stays the file's, not the
// shown one, until the user edits it.
void show_device_name()
{
    UniqueGChar shown(g_utf8_make_valid(device_name.data(), -1));
    if (device_changed_handler)
        g_signal_handler_block(device_entry, device_changed_handler);
    gtk_entry_set_text(GTK_ENTRY(device_entry), shown.get());
    if (device_changed_handler)
        g_signal_handler_unblock(device_entry, device_changed_handler);
}

// The line save_config() prints reaches no one who started the program
// from the desktop: whoever pressed Save is told in the window too.
void show_save_error()
{
    auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(preferences), flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                               "%s", RC_SAVE_ERROR);
    connect<void(GtkDialog *, gint)>(dialog, "response",
                                     [](GtkDialog *shown, gint) { gtk_widget_destroy(GTK_WIDGET(shown)); });
    gtk_widget_show(dialog);
}

}  // namespace

GtkWidget *preferences_window()
{
    return preferences;
}

void device_changed(GtkEditable *entry, gpointer)
{
    set_device_name(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void show_preferences(GtkMenuItem *, gpointer)
{
    load_config();
    if (preferences) {
        // The name just read replaces an unsaved edit in the entry too:
        // Save writes what the window shows.
        show_device_name();
        gtk_window_present(GTK_WINDOW(preferences));
        return;
    }
    preferences = new_small_window("Preferences", "pref_window", 300);

    GtkWidget *box = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    gtk_container_add(GTK_CONTAINER(preferences), box);
    GtkWidget *table = gtk_table_new(2, 4, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 5);
    gtk_table_set_col_spacings(GTK_TABLE(table), 5);
    gtk_table_set_row_spacings(GTK_TABLE(table), 10);
    gtk_box_pack_start(GTK_BOX(box), table, TRUE, TRUE, 0);

    GtkWidget *label = gtk_label_new_with_mnemonic("_Device");
    gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, 0, 1, GTK_FILL, GTK_EXPAND, 0, 0);
    GtkWidget *entry = gtk_entry_new();
    gtk_table_attach(GTK_TABLE(table), entry, 1, 2, 0, 1, GTK_FILL, GTK_EXPAND, 0, 0);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    device_entry = entry;
    show_device_name();
    device_changed_handler = connect<void(GtkEditable *)>(
        entry, "changed", [](GtkEditable *edited) { device_changed(edited, nullptr); });

    GtkWidget *buttons = gtk_hbox_new(TRUE, 5);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    GtkWidget *save = gtk_button_new_with_label("Save");
    connect<void(GtkButton *)>(save, "clicked", [](GtkButton *) {
        if (!save_config())
            show_save_error();
    });
    gtk_box_pack_start(GTK_BOX(buttons), save, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), close_button_for(preferences), TRUE, TRUE, 0);
    connect<void(GtkWidget *)>(preferences, "destroy", [](GtkWidget *) {
        preferences = nullptr;
        device_entry = nullptr;
        device_changed_handler = 0;
    });

    gtk_widget_show_all(table);
    gtk_widget_show_all(preferences);
    gtk_window_present(GTK_WINDOW(preferences));
}
