// SPDX-License-Identifier: GPL-2.0-or-later
#include "about.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/gtk_signals.h"
#include "small_window.h"

namespace {

// The credits name no persons; the address is the project's home page,
// set once for the suite in the build.

constexpr const char *ABOUT_TEXT =
    "<b>About</b>\n"
    "\tSkyhark detects the wireless devices around you and measures their signal "
    "strengths, and presents them in an easy-to-understand form. It supports all "
    "cards of the linux-wlan-ng Prism2 driver.\n"
    "\n"
    "<b>Original Authors:</b>\n"
    "The Skyhark developers\n"
    SUITE_HOME_PAGE "\n"
    "\n"
    "<b>Other Developers:</b>\n"
    "The Skyhark developers\n"
    SUITE_HOME_PAGE "\n";

GtkWidget *about = nullptr;

}  // namespace

GtkWidget *about_window()
{
    return about;
}

void show_about(GtkMenuItem *, gpointer)
{
    if (about) {
        gtk_window_present(GTK_WINDOW(about));
        return;
    }
    std::array<char, 45> title;
    std::snprintf(title.data(), title.size(), "About Skyhark v%s", SKYHARK_VERSION);
    about = new_small_window(title.data(), "about", 350);

    GtkWidget *outer = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 5);
    gtk_container_add(GTK_CONTAINER(about), outer);
    std::array<char, 45> frame_title;
    std::snprintf(frame_title.data(), frame_title.size(), "Skyhark v%s", SKYHARK_VERSION);
    GtkWidget *frame = gtk_frame_new(frame_title.data());
    gtk_box_pack_start(GTK_BOX(outer), frame, TRUE, TRUE, 0);
    GtkWidget *inner = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(inner), 5);
    gtk_container_add(GTK_CONTAINER(frame), inner);

    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(inner), scrolled, TRUE, TRUE, 0);
    gtk_widget_set_size_request(scrolled, 350, 250);
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), ABOUT_TEXT);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_FILL);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), label);
    // A wrapping label picks its own line width, wider than the window
    // here, and the text does not scroll sideways: its lines would be cut
    // at the right. They are wrapped at the width shown instead, anew when
    // the window is resized.
    GtkWidget *viewport = gtk_bin_get_child(GTK_BIN(scrolled));
    connect<void(GtkWidget *, GdkRectangle *)>(viewport, "size-allocate", [](GtkWidget *shown, GdkRectangle *) {
        GtkWidget *text = gtk_bin_get_child(GTK_BIN(shown));
        if (!text)
            return;
        GtkAdjustment *sideways = gtk_viewport_get_hadjustment(GTK_VIEWPORT(shown));
        int width = std::max(1, int(gtk_adjustment_get_page_size(sideways)));
        int requested = 0;
        gtk_widget_get_size_request(text, &requested, nullptr);
        if (requested != width)
            gtk_widget_set_size_request(text, width, -1);
    });
    GtkAdjustment *vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_lower(vertical));

    GtkWidget *buttons = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(buttons), close_button_for(about), FALSE, FALSE, 0);
    connect<void(GtkWidget *)>(about, "destroy", [](GtkWidget *) { about = nullptr; });

    gtk_widget_show_all(about);
    gtk_window_present(GTK_WINDOW(about));
}
