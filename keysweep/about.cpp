// SPDX-License-Identifier: GPL-2.0-or-later
// The about dialog: name, version and home page come from the build.
#include <glib/gi18n.h>

#include "assistant.h"

namespace {

constexpr char LICENCE[] =
    "This program is free software; you can redistribute it and/or modify it under the terms of the "
    "GNU General Public License as published by the Free Software Foundation; either version 2 of the "
    "License, or (at your option) any later version.\n\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without "
    "even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU "
    "General Public License for more details.";

// The address is shown as a link that opens nothing.
void ignore_link(GtkAboutDialog *, const gchar *, gpointer) {}

}  // namespace

void keysweep_show_about(GtkWindow *parent)
{
    // The hook setter is deprecated in GTK 2, so the warning is silenced for this one call. The
    // hook belongs to the whole process, not to one dialog, and setting it again on each showing
    // is harmless.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_about_dialog_set_url_hook(ignore_link, NULL, NULL);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GtkWidget *dialog = gtk_about_dialog_new();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_about_dialog_set_program_name(about, "Keysweep");
    gtk_about_dialog_set_version(about, KEYSWEEP_VERSION);
    gtk_about_dialog_set_comments(about, _("Finds the GConf keys that no schema describes, saves them "
                                           "and cleans them up."));
    gtk_about_dialog_set_copyright(about, "Copyright \xc2\xa9 2026 The Keysweep developers");
    gtk_about_dialog_set_license(about, LICENCE);
    // LICENCE breaks lines only between paragraphs, so the dialog has to wrap them.
    gtk_about_dialog_set_wrap_license(about, TRUE);
    gtk_about_dialog_set_website(about, SUITE_HOME_PAGE);
    // Runs a nested main loop until the dialog is answered or closed, so timeouts, a pending
    // assistant step among them, can still fire meanwhile. It leaves the dialog alive, hence the
    // destroy.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
