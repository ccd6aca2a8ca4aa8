// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtk/gtk.h>

#include "common/glib_owners.h"
#include "panel/xfce_ui.h"

void xfce_err(const gchar *format, ...)
{
    va_list args;
    va_start(args, format);
    UniqueGChar message(g_strdup_vprintf(format, args));
    va_end(args);

    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                               "%s", message.get());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
