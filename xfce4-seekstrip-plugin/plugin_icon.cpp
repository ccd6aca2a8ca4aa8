// SPDX-License-Identifier: GPL-2.0-or-later
#include <gdk-pixbuf/gdk-pixdata.h>

#include "common/glib_owners.h"
#include "panel_icon_pixdata.h"
#include "plugin.h"

namespace {

constexpr gint ICON_MARGIN = 5;  // pixels the picture is smaller than the panel

}  // namespace

GdkPixbuf *panel_icon_new(void)
{
    // The stream is static, so its pixels need no copy.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gdk_pixbuf_new_from_inline(sizeof PANEL_ICON_PIXDATA, PANEL_ICON_PIXDATA, FALSE, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean set_panel_icon(XfcePanelPlugin *, gint size, GtkWidget *button)
{
    GtkWidget *image = gtk_image_new();
    UniqueGObject<GdkPixbuf> icon(panel_icon_new());
    // A panel of 5 pixels or less still shows a dot.
    gint scaled_size = MAX(size - ICON_MARGIN, 1);
    UniqueGObject<GdkPixbuf> scaled(
        icon ? gdk_pixbuf_scale_simple(icon.get(), scaled_size, scaled_size, GDK_INTERP_HYPER) : nullptr);
    gtk_image_set_from_pixbuf(GTK_IMAGE(image), scaled.get());
    gtk_button_set_image(GTK_BUTTON(button), image);
    gtk_widget_set_size_request(button, size, size);
    return TRUE;
}
