// SPDX-License-Identifier: GPL-2.0-or-later
// The titled dialog and the about dialog.
#include "common/glib_owners.h"
#include "panel/xfce_ui.h"

namespace {

constexpr gint HEADING_BORDER = 6;  // pixels around the heading

}  // namespace

GtkWidget *xfce_titled_dialog_new_with_buttons(const gchar *title, GtkWindow *parent, GtkDialogFlags flags,
                                               const gchar *first_button_text, ...)
{
    GtkWidget *dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    if (flags & GTK_DIALOG_MODAL)
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (flags & GTK_DIALOG_DESTROY_WITH_PARENT)
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (flags & GTK_DIALOG_NO_SEPARATOR) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    va_list args;
    va_start(args, first_button_text);
    for (const gchar *text = first_button_text; text; text = va_arg(args, const gchar *))
        gtk_dialog_add_button(GTK_DIALOG(dialog), text, va_arg(args, gint));
    va_end(args);

    GtkWidget *heading = gtk_label_new(nullptr);
    UniqueGChar markup(g_markup_printf_escaped("<big><b>%s</b></big>", title));
    gtk_label_set_markup(GTK_LABEL(heading), markup.get());
    gtk_misc_set_alignment(GTK_MISC(heading), 0.0, 0.5);
    gtk_misc_set_padding(GTK_MISC(heading), HEADING_BORDER, HEADING_BORDER);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), heading, FALSE, FALSE, 0);
    gtk_widget_show(heading);
    return dialog;
}

XfceAboutInfo *xfce_about_info_new(const gchar *program, const gchar *version, const gchar *description,
                                   const gchar *copyright, const gchar *license)
{
    auto *info = g_new0(XfceAboutInfo, 1);
    info->program = g_strdup(program);
    info->version = g_strdup(version);
    info->description = g_strdup(description);
    info->copyright = g_strdup(copyright);
    info->license = g_strdup(license);
    return info;
}

void xfce_about_info_set_homepage(XfceAboutInfo *info, const gchar *homepage)
{
    g_free(info->homepage);
    info->homepage = g_strdup(homepage);
}

void xfce_about_info_free(XfceAboutInfo *info)
{
    if (!info)
        return;
    g_free(info->program);
    g_free(info->version);
    g_free(info->description);
    g_free(info->copyright);
    g_free(info->license);
    g_free(info->homepage);
    g_free(info);
}

GtkWidget *xfce_about_dialog_new_with_values(GtkWindow *parent, const XfceAboutInfo *info, GdkPixbuf *icon)
{
    GtkWidget *dialog = gtk_about_dialog_new();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, info->program);
    gtk_about_dialog_set_version(about, info->version);
    gtk_about_dialog_set_comments(about, info->description);
    gtk_about_dialog_set_copyright(about, info->copyright);
    gtk_about_dialog_set_license(about, info->license);
    gtk_about_dialog_set_wrap_license(about, TRUE);
    if (info->homepage)
        gtk_about_dialog_set_website(about, info->homepage);
    if (icon)
        gtk_about_dialog_set_logo(about, icon);
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    return dialog;
}
