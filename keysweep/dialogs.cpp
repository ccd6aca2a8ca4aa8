// SPDX-License-Identifier: GPL-2.0-or-later
// The error notice and the yes/no question, modal on the assistant.
#include <glib/gi18n.h>

#include "assistant.h"

namespace {

constexpr char QUESTION_RESPONSE_KEY[] = "keysweep-question-response";

// Outside texts (GConf's and the system's messages) are shown as they are.
GtkWidget *message_dialog(AssistantState *state, GtkMessageType type, GtkButtonsType buttons,
                          const gchar *primary_markup, const gchar *secondary)
{
    GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(state->assistant), GTK_DIALOG_MODAL, type, buttons,
                                               NULL);
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), primary_markup);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
    return dialog;
}

}  // namespace

void keysweep_process_pending_events(void)
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

void keysweep_quit(AssistantState *state)
{
    if (!state->quitting) {
        state->quitting = TRUE;
        gtk_main_quit();
    }
}

namespace {

// Any answer ends the run; the dialog is destroyed only after it, since the
// button that answered (clicked through the accessibility layer, say) is
// still in use while the response is emitted.
void run_notice(AssistantState *state, GtkMessageType type, const gchar *primary_markup, const gchar *secondary)
{
    GtkWidget *dialog = message_dialog(state, type, GTK_BUTTONS_OK, primary_markup, secondary);
    keysweep_process_pending_events();
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace

void _keysweep_show_error(AssistantState *state, const gchar *primary_markup, const gchar *secondary,
                          gboolean quit)
{
    run_notice(state, GTK_MESSAGE_ERROR, primary_markup, secondary);
    if (quit)
        keysweep_quit(state);
}

void _keysweep_show_notice(AssistantState *state, const gchar *primary_markup, const gchar *secondary)
{
    run_notice(state, GTK_MESSAGE_WARNING, primary_markup, secondary);
}

gboolean _keysweep_ask_question(AssistantState *state, const gchar *primary_markup, const gchar *secondary)
{
    GtkWidget *dialog = message_dialog(state, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, primary_markup, secondary);
    connect<void(GtkDialog *, gint)>(dialog, "response", [](GtkDialog *answered, gint response) {
        g_object_set_data(G_OBJECT(answered), QUESTION_RESPONSE_KEY, GINT_TO_POINTER(response == GTK_RESPONSE_YES));
    });
    keysweep_process_pending_events();
    gtk_dialog_run(GTK_DIALOG(dialog));
    gboolean yes = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), QUESTION_RESPONSE_KEY));
    gtk_widget_destroy(dialog);
    return yes;
}
