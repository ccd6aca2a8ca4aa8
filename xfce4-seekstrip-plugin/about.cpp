// SPDX-License-Identifier: GPL-2.0-or-later
#include "about.h"

#include <libxfce4util/libxfce4util.h>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"

// Builds the name, version, licence and home page data for the about dialog and shows it modally;
// the builder's caller owns the result, which the handler keeps until the dialog has closed.
XfceAboutInfo *seekstrip_about_info_new(void)
{
    // SEEKSTRIP_VERSION and SUITE_HOME_PAGE come from the build.
    XfceAboutInfo *info = xfce_about_info_new(
        "xfce4-seekstrip", SEEKSTRIP_VERSION, "Search your files with locate from the panel",
        "Copyright \xc2\xa9 2026 the desktop-suite developers", xfce_get_license_text(XFCE_LICENSE_TEXT_GPL));
    xfce_about_info_set_homepage(info, SUITE_HOME_PAGE);
    return info;
}

void show_about(XfcePanelPlugin *)
{
    Owner<XfceAboutInfo, xfce_about_info_free> info(seekstrip_about_info_new());
    GtkWidget *dialog = xfce_about_dialog_new_with_values(nullptr, info.get(), nullptr);
    // gtk_dialog_run leaves the dialog alive when it returns, so the response itself, closing the
    // window included, has to destroy it.
    connect<void(GtkDialog *, gint)>(dialog, "response",
                                     [](GtkDialog *self, gint) { gtk_widget_destroy(GTK_WIDGET(self)); });
    gtk_window_set_title(GTK_WINDOW(dialog), "xfce4-seekstrip");
    // Blocks in a nested main loop; after it `dialog` is already destroyed and must not be used.
    gtk_dialog_run(GTK_DIALOG(dialog));
    info.reset();
}
